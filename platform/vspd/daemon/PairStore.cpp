/*
 * Keeps the bus's pairs in a text file between runs of the daemon. Loading splits the bytes into
 * lines and keeps those that hold two different valid names; saving writes the whole list anew.
 * The two mirror each other, so a saved list of valid pairs loads back in the same order.
 */
#include "platform/vspd/daemon/PairStore.h"

#include "core/AtomicFile.h"
#include "core/RegularFile.h"
#include "platform/vspd/common/PortName.h"
#include "protocols/pair/ControlProtocol.h"

#include <cerrno>
#include <sys/stat.h>

namespace vspd {
namespace {

// 256 pairs take about 5 KiB; anything far larger is not a record of ours.
constexpr std::size_t MaxRecordBytes = 1024 * 1024;

} // namespace

bool LoadPairs(const std::string& path, PairNames& pairs, std::vector<std::string>* skipped,
               std::string* error)
{
    // Cleared before anything can fail, so a false return leaves no pairs of an earlier load.
    pairs.clear();
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return true;
    }
    std::string bytes;
    if (ReadRegularFile(path, MaxRecordBytes, bytes, error) != FileRead::Read) {
        return false;
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find('\n', start);
        // For "A B\nC D", the first turn takes 3 characters from 0 and moves start to 4; the
        // second finds no newline, takes the rest and ends the loop.
        const std::string_view line =
            std::string_view(bytes).substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? bytes.size() : end + 1;
        if (line.empty()) {
            continue;
        }
        const auto words = SplitWords(line);
        if (words.size() == 2 && IsValidPortName(words[0]) && IsValidPortName(words[1]) &&
            words[0] != words[1]) {
            pairs.emplace_back(words[0], words[1]);
        } else if (skipped) {
            skipped->emplace_back(line.substr(0, 64));
        }
    }
    return true;
}

bool SavePairs(const std::string& path, const PairNames& pairs, std::string* error)
{
    std::string bytes;
    for (const auto& [port, peer] : pairs) {
        bytes += port + " " + peer + "\n";
    }
    // Something that is not a file where the record belongs is left for its owner.
    return MissingOrRegularFile(path, error) && WriteFileAtomically(path, bytes, error);
}

} // namespace vspd
