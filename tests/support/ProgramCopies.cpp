/*
 * Copies built programs into a folder that other users can enter, with one error_code that carries
 * the first failure past the remaining steps to the single place that reports it.
 */
#include "tests/support/ProgramCopies.h"

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <sys/stat.h>

bool CopyBuiltPrograms(const std::vector<std::string>& names, const std::string& folder,
                       std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    fs::create_directories(folder, failure);
    // An explicit chmod, because the mode of a newly created folder depends on the umask and an
    // existing folder keeps its own.
    if (!failure && chmod(folder.c_str(), 0755) != 0) {
        failure = std::error_code(errno, std::generic_category());
    }
    for (const std::string& name : names) {
        const std::string copy = folder + "/" + name;
        if (failure) {
            break;
        }
        fs::copy_file(BuiltProgram(name), copy, fs::copy_options::overwrite_existing, failure);
        if (!failure && chmod(copy.c_str(), 0755) != 0) {
            failure = std::error_code(errno, std::generic_category());
        }
    }
    if (failure) {
        *error = "cannot copy the programs to " + folder + ": " + failure.message();
        return false;
    }
    return true;
}
