/*
 * Turns a list of port names and link figures into the text a Prometheus scrape reads.
 * BridgeMetricsText appends one metric family after another to a single string: Family writes the
 * two header lines, then asks a callback for each port's samples, which the callback builds with
 * Labels and Sample. Nothing is kept between calls, and each family that goes over the ports lists
 * them in the order given.
 */
#include "cli/BridgeMetrics.h"

#include "core/Version.h"

#include <functional>

namespace {

// A label value: backslash, double quote and line feed escaped, as the format asks.
std::string LabelValue(std::string_view text)
{
    std::string value;
    for (const char c : text) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '"':
            value += "\\\"";
            break;
        case '\n':
            value += "\\n";
            break;
        default:
            value += c;
        }
    }
    return value;
}

// Port is written every time; a null withPeer leaves out the peer and an empty state leaves out
// the state. For port COM5 and a peer a"b the result is {port="COM5",peer="a\"b"}.
std::string Labels(const std::string& port, const LinkFigures* withPeer = nullptr,
                   std::string_view state = {})
{
    std::string labels = "{port=\"" + LabelValue(port) + "\"";
    if (withPeer) {
        labels += ",peer=\"" + LabelValue(withPeer->peer) + "\"";
    }
    if (!state.empty()) {
        // Not escaped: the one caller that passes a state takes it from LinkStateWords, not from
        // text a peer could shape.
        labels += ",state=\"" + std::string(state) + "\"";
    }
    return labels + "}";
}

using Ports = std::vector<std::pair<std::string, LinkFigures>>;

// Each callback must end its own lines with a line feed, because nothing is added between ports.
// The help text goes out unescaped, so it must hold no backslash or line feed. With no ports the
// callback is not called at all.
void Family(std::string& text, const char* name, const char* type, const char* help,
            const Ports& ports,
            const std::function<std::string(const std::string&, const LinkFigures&)>& samples)
{
    text += std::string("# HELP ") + name + " " + help + "\n";
    text += std::string("# TYPE ") + name + " " + type + "\n";
    for (const auto& [port, figures] : ports) {
        text += samples(port, figures);
    }
}

// One finished line, such as NAME{port="COM5"} 42 with its line feed. The value is a whole
// unsigned number, so gauges that are flags are passed as 0 or 1.
std::string Sample(const char* name, const std::string& labels, std::uint64_t value)
{
    return std::string(name) + labels + " " + std::to_string(value) + "\n";
}

} // namespace

std::string BridgeMetricsText(const Ports& ports)
{
    std::string text;
    // The list of ports is empty here, so only the header lines are written and the null callback
    // stays uncalled; calling an empty std::function would throw. The sample follows by hand
    // because it is labelled with the version and belongs to no port.
    Family(text, "pelrin_build_info", "gauge", "The version of the bridges' supervisor.", {},
           nullptr);
    text += "pelrin_build_info{version=\"" + LabelValue(pelrin::Version) + "\"} 1\n";
    Family(text, "pelrin_bridge_up", "gauge", "1 while the bridge's TCP link is up.", ports,
           [](const std::string& port, const LinkFigures& f) {
               return Sample("pelrin_bridge_up", Labels(port, &f), f.Up() ? 1 : 0);
           });
    Family(text, "pelrin_bridge_state", "gauge",
           "The bridge's link state: 1 for the state it is in, 0 for the others.", ports,
           [](const std::string& port, const LinkFigures& f) {
               std::string samples;
               // Each port gets a line for every word of the list, not just for its present state.
               // After a change the old state's series therefore drops to 0 instead of lingering
               // at 1. A state that is not in the list would give only zeros.
               for (const std::string_view state : LinkStateWords) {
                   samples += Sample("pelrin_bridge_state", Labels(port, &f, state),
                                     f.state == state ? 1 : 0);
               }
               return samples;
           });
    Family(text, "pelrin_bridge_sent_bytes_total", "counter",
           "Bytes read from the serial port and sent to the network.", ports,
           [](const std::string& port, const LinkFigures& f) {
               return Sample("pelrin_bridge_sent_bytes_total", Labels(port), f.sentBytes);
           });
    Family(text, "pelrin_bridge_received_bytes_total", "counter",
           "Bytes received from the network and written to the serial port.", ports,
           [](const std::string& port, const LinkFigures& f) {
               return Sample("pelrin_bridge_received_bytes_total", Labels(port), f.receivedBytes);
           });
    Family(text, "pelrin_bridge_reconnects_total", "counter", "TCP links made after the first one.",
           ports, [](const std::string& port, const LinkFigures& f) {
               return Sample("pelrin_bridge_reconnects_total", Labels(port), f.reconnects);
           });
    Family(text, "pelrin_bridge_restarts_total", "counter",
           "Starts of the bridge after its first, by its supervisor.", ports,
           [](const std::string& port, const LinkFigures& f) {
               return Sample("pelrin_bridge_restarts_total", Labels(port), f.restarts);
           });
    Family(text, "pelrin_bridge_last_change_timestamp_seconds", "gauge",
           "When the bridge's link entered its state (Unix time).", ports,
           [](const std::string& port, const LinkFigures& f) {
               // Sample takes an unsigned value, hence the cast; it keeps the number for times
               // from 1970 on.
               return Sample("pelrin_bridge_last_change_timestamp_seconds", Labels(port, &f),
                             static_cast<std::uint64_t>(f.lastChange));
           });
    Family(text, "pelrin_bridge_rfc2217_agreed", "gauge",
           "1 while the peer has agreed to the Com Port Control Option (RFC 2217).", ports,
           [](const std::string& port, const LinkFigures& f) {
               return Sample("pelrin_bridge_rfc2217_agreed", Labels(port, &f),
                             f.rfc2217Agreed ? 1 : 0);
           });
    return text;
}
