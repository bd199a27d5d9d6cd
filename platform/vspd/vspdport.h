/*
 * vspdport.h: the pair bus's port rules, for the callers of libvspdctl.
 *
 * Which names a port may have, and the port directory where the two ends of a pair
 * appear: $VCOM_DIR/COM5 for applications, $VCOM_DIR/CON5 for the bridge. The daemon
 * keeps the same rules, so a caller can build a port's path before it asks the bus.
 * Header only: nothing to link, no state, safe from any thread (the directory reads
 * the environment, so it must not race a setenv).
 *
 * Environment
 *   VCOM_DIR         the port directory; an absolute path, trailing slashes ignored
 *   XDG_RUNTIME_DIR  without VCOM_DIR the directory is $XDG_RUNTIME_DIR/vcom, and
 *                    without either (or with a relative one) /tmp/vcom-<uid>
 */
#ifndef VSPDPORT_H
#define VSPDPORT_H

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The longest port name: it must fit the 10-byte name buffers of the pair's callers. */
#define VSPD_MAX_PORT_NAME 9

/*
 * Non-zero when the length bytes at name are a port name: 3 to VSPD_MAX_PORT_NAME
 * ASCII letters and digits. Names become file names in the port directory, so
 * anything else (a slash, a dot, a space) is refused outright.
 */
static inline int VspdIsValidPortName(const char* name, size_t length)
{
    if (!name || length < 3 || length > VSPD_MAX_PORT_NAME) {
        return 0;
    }
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        const int letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const int digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            return 0;
        }
    }
    return 1;
}

/*
 * Writes the port directory and its NUL into buffer and returns its length. Returns 0,
 * writing nothing, when VCOM_DIR is set but not an absolute path, or when the path and
 * its NUL do not fit in capacity.
 */
static inline size_t VspdPortDirectory(char* buffer, size_t capacity)
{
    const char* vcom = getenv("VCOM_DIR");
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    char fallback[32];
    const char* base;
    const char* leaf = "";
    if (vcom && vcom[0] != '\0') {
        if (vcom[0] != '/') {
            return 0;
        }
        base = vcom;
    } else if (runtime && runtime[0] == '/') {
        base = runtime;
        leaf = "/vcom";
    } else {
        snprintf(fallback, sizeof fallback, "/tmp/vcom-%lu", (unsigned long)geteuid());
        base = fallback;
    }
    size_t length = strlen(base);
    while (length > 1 && base[length - 1] == '/') {
        --length;
    }
    const size_t leafLength = strlen(leaf);
    if (!buffer || length + leafLength + 1 > capacity) {
        return 0;
    }
    memcpy(buffer, base, length);
    memcpy(buffer + length, leaf, leafLength + 1);
    return length + leafLength;
}

#ifdef __cplusplus
}
#endif

#endif /* VSPDPORT_H */
