/*
 * A program of someone else's, built against the installed headers and pkg-config files:
 *   search <capacity> <timeout ms>  FindConverter; prints each device's IP and MAC text
 *   pair <port> <peer>              CreatePair, bytes both ways through the two ends, DeletePair
 * Exit status 0 when the calls did what they promise, 1 otherwise (with the reason).
 */
#define _POSIX_C_SOURCE 200809L

#include <pelrin/setting.h>
#include <pelrin/vspdctl.h>
#include <pelrin/vspdport.h>

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum
{
    MaxEntries = 64
};

static int Search(int capacity, int timeoutMs)
{
    static DeviceEntry entries[MaxEntries];
    if (capacity < 1 || capacity > MaxEntries) {
        fprintf(stderr, "capacity must be 1 to %d\n", MaxEntries);
        return 1;
    }
    const int32_t found = FindConverter(entries, capacity, 1, timeoutMs);
    for (int32_t i = 0; i < found; ++i) {
        printf("%.*s %.*s\n", (int)sizeof entries[i].ipText, entries[i].ipText,
               (int)sizeof entries[i].macText, entries[i].macText);
    }
    printf("found %d\n", (int)found);
    return 0;
}

static int OpenEnd(const char* dir, const char* name)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        perror(path);
    }
    return fd;
}

/* Writes text to one end and expects exactly it at the other within 10 s. */
static int Relays(int from, int to, const char* text)
{
    const size_t want = strlen(text);
    if (write(from, text, want) != (ssize_t)want) {
        perror("write");
        return 0;
    }
    char got[256];
    size_t have = 0;
    struct pollfd pfd = {to, POLLIN, 0};
    while (have < want && poll(&pfd, 1, 10000) == 1) {
        const ssize_t n = read(to, got + have, want - have);
        if (n <= 0) {
            break;
        }
        have += (size_t)n;
    }
    if (have != want || memcmp(got, text, want) != 0) {
        fprintf(stderr, "relay of \"%s\": got %zu bytes\n", text, have);
        return 0;
    }
    return 1;
}

static int Pair(const char* port, const char* peer)
{
    char dir[4096];
    if (!VspdIsValidPortName(port, strlen(port)) || !VspdPortDirectory(dir, sizeof dir)) {
        fprintf(stderr, "no valid port name or port directory\n");
        return 1;
    }
    if (!CreatePair(port, peer)) {
        fprintf(stderr, "CreatePair: %s\n", VspdLastErrorMessage());
        return 1;
    }
    printf("created %s/%s and %s\n", dir, port, peer);
    const int application = OpenEnd(dir, port);
    const int bridge = OpenEnd(dir, peer);
    const int relayed = application >= 0 && bridge >= 0 &&
                        Relays(application, bridge, "to the peer\n") &&
                        Relays(bridge, application, "and back\n");
    if (application >= 0) {
        close(application);
    }
    if (bridge >= 0) {
        close(bridge);
    }
    if (relayed) {
        printf("relayed both ways\n");
    }
    if (!DeletePair(port)) {
        fprintf(stderr, "DeletePair: %s\n", VspdLastErrorMessage());
        return 1;
    }
    printf("deleted %s\n", port);
    return relayed ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "search") == 0) {
        return Search(atoi(argv[2]), atoi(argv[3]));
    }
    if (argc == 4 && strcmp(argv[1], "pair") == 0) {
        return Pair(argv[2], argv[3]);
    }
    fprintf(stderr, "usage: %s search CAPACITY TIMEOUT_MS | pair PORT PEER\n", argv[0]);
    return 2;
}
