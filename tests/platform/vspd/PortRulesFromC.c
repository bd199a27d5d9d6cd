/* The port rules' header compiled as C, for the test that holds it against itself in C++. */
#include "platform/vspd/vspdport.h"

size_t PortDirectoryFromC(char* buffer, size_t capacity);
int PortNameFromC(const char* name, size_t length);

size_t PortDirectoryFromC(char* buffer, size_t capacity)
{
    return VspdPortDirectory(buffer, capacity);
}

int PortNameFromC(const char* name, size_t length)
{
    return VspdIsValidPortName(name, length);
}
