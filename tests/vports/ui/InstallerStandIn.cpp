// Stands in for vsbsetup in the installer test (the real one would install a service
// for the user): appends "<pid> <argc>" to $PELRIN_TEST_INSTALLER_LOG and ends.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char**)
{
    const char* log = std::getenv("PELRIN_TEST_INSTALLER_LOG");
    FILE* out = log ? std::fopen(log, "a") : nullptr;
    if (!out) {
        return 1;
    }
    std::fprintf(out, "%ld %d\n", static_cast<long>(getpid()), argc);
    return std::fclose(out) == 0 ? 0 : 1;
}
