/*
 * The pair library's public headers compiled as C; the port rules are called from here by
 * the test that holds them against themselves in C++.
 */
#include "platform/vspd/vspdctl.h"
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
