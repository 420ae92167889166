// SPDX-License-Identifier: GPL-3.0-or-later
// The web view (key WebListen): a read-only page, its JSON and a native
// /metrics. On the engine's thread it builds a snapshot of every thermometer
// the engine follows (name, place, value, state, statistics, its history
// shared, not copied), the metrics text and every output's status, whenever
// one of them changes, and publishes it whole. The web server's threads
// answer from the snapshot published last and never touch the engine.
#pragma once

#include "Output.h"

#include <memory>
#include <string>

namespace hidvarnok {

std::unique_ptr<COutput> StartWebView(const OutputContext& context, std::string& error);

}  // namespace hidvarnok
