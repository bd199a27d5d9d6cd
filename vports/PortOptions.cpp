#include "vports/PortOptions.h"

#include "core/AtomicFile.h"

#include <sstream>

namespace {

constexpr std::string_view LowLatencyWord = "low-latency";
// Far beyond any number of ports with options; a larger file is not read.
constexpr std::size_t MaxBytes = 1u << 20;

std::string OptionsPath(const std::string& portTablePath)
{
    const std::size_t slash = portTablePath.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : portTablePath.substr(0, slash + 1);
    return folder + PortOptionsFileName;
}

// The line's options when it is one of portName's, else nothing.
bool ParseLine(const std::string& line, std::string_view portName, PortOptions& options)
{
    std::istringstream words(line);
    std::string name;
    if (!(words >> name) || name != portName) {
        return false;
    }
    PortOptions parsed;
    for (std::string word; words >> word;) {
        if (word != LowLatencyWord) {
            return false;
        }
        parsed.lowLatency = true;
    }
    options = parsed;
    return true;
}

std::string Line(std::string_view portName, const PortOptions& options)
{
    return options.lowLatency ? std::string(portName) + " " + std::string(LowLatencyWord) + "\n"
                              : std::string();
}

std::string ReadText(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes) || bytes.size() > MaxBytes) {
        return {};
    }
    return bytes;
}

} // namespace

PortOptions LoadPortOptions(const std::string& portTablePath, std::string_view portName)
{
    std::istringstream lines(ReadText(OptionsPath(portTablePath)));
    PortOptions options;
    for (std::string line; std::getline(lines, line);) {
        if (ParseLine(line, portName, options)) {
            break;
        }
    }
    return options;
}

bool SavePortOptions(const std::string& portTablePath, std::string_view portName,
                     const PortOptions& options, std::string* error)
{
    const std::string path = OptionsPath(portTablePath);
    const std::string old = ReadText(path);
    std::istringstream lines(old);
    // Every other port's lines stay as they are, unknown ones included.
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name != portName) {
            kept += line + "\n";
        }
    }
    const std::string text = Line(portName, options) + kept;
    if (text == old) {
        return true;
    }
    return WriteFileAtomically(path, text, error);
}

void ApplyPortOptions(const PortOptions& options, std::vector<std::string>& argv)
{
    if (options.lowLatency && !argv.empty()) {
        argv.insert(argv.begin() + 1, "--low-latency");
    }
}
