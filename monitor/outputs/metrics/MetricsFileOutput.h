// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics file for the Prometheus node_exporter textfile collector (key
// MetricsFile): the engine's figures and every output's own, written whole
// after each reading, event or change of an output's status.
#pragma once

#include "Output.h"

#include <memory>
#include <string>

namespace hidvarnok {

std::unique_ptr<COutput> StartMetricsFile(const OutputContext& context, std::string& error);

}  // namespace hidvarnok
