/*
 * Reads the settings file whole, splits each line at white space and fills a map from port name to
 * address, stopping at the first wrong line. Entries from the lines before it are already in
 * config then, so a caller must not use config after false. Addresses are stored as plain text and
 * are not checked here.
 */
#include "cli/BridgeServiceConfig.h"

#include "core/RegularFile.h"
#include "platform/vspd/vspdport.h"

#include <sstream>
#include <vector>

namespace {

constexpr std::size_t MaxConfigBytes = 64 * 1024;

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace

bool LoadBridgeServiceConfig(const std::string& path, BridgeServiceConfig& config, bool* unreadable,
                             std::string* error)
{
    std::string text;
    *unreadable = false;
    switch (ReadRegularFile(path, MaxConfigBytes, text, error)) {
    case FileRead::Read:
        break;
    case FileRead::Missing:
        return true;
    // Any other outcome, such as a file above MaxConfigBytes, counts as unreadable and not as a
    // wrong setting.
    default:
        *unreadable = true;
        return false;
    }
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::vector<std::string> words = Words(line);
        // A word read by >> has at least one character, so words[0][0] exists. An indented '#'
        // starts a comment too.
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // Exactly three words: a comment behind a setting adds words and makes the line wrong.
        if (words[0] != "metrics-listen" || words.size() != 3) {
            *error = where + "not 'metrics-listen PORT ADDRESS:PORT'";
            return false;
        }
        if (!VspdIsValidPortName(words[1].data(), words[1].size())) {
            *error = where + "'" + words[1] + "' is not a port name (3 to 9 letters and digits)";
            return false;
        }
        if (!config.metricsListen.emplace(words[1], words[2]).second) {
            *error = where + words[1] + " is named twice";
            return false;
        }
    }
    return true;
}
