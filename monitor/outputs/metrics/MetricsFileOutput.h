// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics file for the Prometheus node_exporter textfile collector (key
// MetricsFile): the engine's figures and every output's own, written whole
// after a reading, event or change of an output's status, at most every
// kMetricsFileInterval and only when the text changed, and once more at the
// end.
#pragma once

#include "Output.h"

#include <chrono>
#include <memory>
#include <string>

namespace hidvarnok {

// The collector reads the file when it is scraped (every 15 s or more as
// usual): a rewrite per reading of 32 thermometers a second would write
// tens of gigabytes a day to the disk for figures no one reads.
constexpr std::chrono::seconds kMetricsFileInterval{5};

std::unique_ptr<COutput> StartMetricsFile(const OutputContext& context, std::string& error);

}  // namespace hidvarnok
