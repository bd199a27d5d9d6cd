/*
 * Finds the temporaries left beside a data file and deletes those that no visible descriptor
 * refers to. Candidates are gathered first, by name, type and owner; only then is /proc scanned,
 * so a temporary created after the listing is not among them. Device and inode number, not the
 * path, tie a candidate to an open descriptor.
 */
#include "core/StaleTemporaries.h"

#include "core/AtomicFile.h"
#include "core/LinkTarget.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Candidate
{
    std::string path;
    dev_t device;
    ino_t inode;
    bool open = false;
};

bool IsTemporaryName(std::string_view name, std::string_view base)
{
    // The suffix without its dot. With six random characters and the base "a.dat", a name must be
    // 5 + 1 + 6 = 12 long; checking the length first keeps the look at the dot's place in range.
    const std::size_t random = std::strlen(TemporarySuffix) - 1;
    if (name.size() != base.size() + 1 + random || name.substr(0, base.size()) != base ||
        name[base.size()] != '.') {
        return false;
    }
    return std::all_of(name.end() - static_cast<std::ptrdiff_t>(random), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

void CollectIn(const std::string& directory, const std::string& base,
               std::vector<Candidate>* candidates)
{
    DIR* dir = opendir(directory.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, base)) {
            continue;
        }
        struct stat st
        {
        };
        // A symbolic link is judged as itself, not by what it leads to, so it fails the regular
        // file test.
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
            continue;
        }
        // Both searches may reach one directory by different paths, so a file already listed is
        // not taken twice.
        const bool known = std::any_of(candidates->begin(), candidates->end(), [&](const auto& c) {
            return c.device == st.st_dev && c.inode == st.st_ino;
        });
        if (!known) {
            candidates->push_back({directory + "/" + entry->d_name, st.st_dev, st.st_ino});
        }
    }
    closedir(dir);
}

bool IsNumber(const char* text)
{
    // Picks out process and descriptor entries, passing over "." and ".." and names such as
    // "self".
    return *text &&
           std::all_of(text, text + std::strlen(text), [](char c) { return c >= '0' && c <= '9'; });
}

// Marks every candidate that a descriptor of some process refers to. Only our own
// processes can be looked into, and only they can write our files.
void MarkOpen(std::vector<Candidate>* candidates)
{
    DIR* proc = opendir("/proc");
    if (!proc) {
        // Without /proc nothing can be shown to be unused: keep everything.
        for (Candidate& c : *candidates) {
            c.open = true;
        }
        return;
    }
    while (const dirent* process = readdir(proc)) {
        if (!IsNumber(process->d_name)) {
            continue;
        }
        const std::string fdPath = std::string("/proc/") + process->d_name + "/fd";
        DIR* fds = opendir(fdPath.c_str());
        if (!fds) {
            continue;
        }
        while (const dirent* fd = readdir(fds)) {
            struct stat st
            {
            };
            // Flag 0 follows the link in the fd directory, so st describes the open file and not
            // the link.
            if (!IsNumber(fd->d_name) || fstatat(dirfd(fds), fd->d_name, &st, 0) != 0) {
                continue;
            }
            for (Candidate& c : *candidates) {
                // Once set, open stays set, whatever later descriptors refer to.
                c.open = c.open || (c.device == st.st_dev && c.inode == st.st_ino);
            }
        }
        closedir(fds);
    }
    closedir(proc);
}

} // namespace

std::size_t RemoveStaleTemporaries(const std::string& path)
{
    std::vector<Candidate> candidates;
    CollectIn(DirectoryOf(path), BaseNameOf(path), &candidates);
    std::string target;
    // When the target is path itself, a second search would only repeat the first.
    if (FinalTarget(path, &target) && target != path) {
        CollectIn(DirectoryOf(target), BaseNameOf(target), &candidates);
    }
    if (candidates.empty()) {
        return 0;
    }
    MarkOpen(&candidates);
    std::size_t removed = 0;
    for (const Candidate& c : candidates) {
        // A candidate that has gone meanwhile, perhaps renamed by its save, makes unlink fail and
        // is not counted.
        if (!c.open && unlink(c.path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}
