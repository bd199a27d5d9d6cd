#pragma once

#include "vports/BridgeFigures.h"

#include <string>
#include <utility>
#include <vector>

// The bridges' figures in Prometheus' text exposition format (version 0.0.4): a family of
// each metric with its HELP and TYPE lines, a sample per port. The counters carry only the
// port, so a new peer (a server's next client) continues the same series; the link's state
// carries the peer too.
[[nodiscard]] std::string
BridgeMetricsText(const std::vector<std::pair<std::string, LinkFigures>>& ports);
