/*
 * A caller of libsetting written in C that knows nothing but setting.h: it searches,
 * prints one line per device ("<mac> <ip> <type word>") and then "found <n>"; then it
 * searches with SearchConverters, printing "reported <mac>" for each device as it
 * answers and then "reported <n>". It exits 0 when both searches found a device.
 */
#include "platform/setting/setting.h"

#include <stdio.h>
#include <string.h>

enum
{
    Capacity = 16,
    TimeoutMs = 1000
};

static int32_t PrintDevice(const struct SearchProgress* progress, void* context)
{
    (void)context;
    if (progress->entry) {
        printf("reported %.*s\n", (int)sizeof progress->entry->macText, progress->entry->macText);
    }
    return 0;
}

int main(void)
{
    struct DeviceEntry entries[Capacity];
    memset(entries, 0, sizeof entries);
    const int32_t found = FindConverter(entries, Capacity, 1, TimeoutMs);
    for (int32_t i = 0; i < found && i < Capacity; ++i) {
        printf("%.*s %.*s %u\n", (int)sizeof entries[i].macText, entries[i].macText,
               (int)sizeof entries[i].ipText, entries[i].ipText, (unsigned)entries[i].typeWord);
    }
    printf("found %d\n", (int)found);
    const int32_t reported = SearchConverters(TimeoutMs, PrintDevice, NULL);
    printf("reported %d\n", (int)reported);
    fflush(stdout);
    return found > 0 && reported > 0 ? 0 : 1;
}
