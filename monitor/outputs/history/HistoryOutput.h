// SPDX-License-Identifier: GPL-3.0-or-later
// The history output: every reading and every excursion out of the alarm
// band into the history store (key HistoryFile), committed on a thread of
// its own every kCommitInterval. A store that cannot be written (a full
// disk) says so in its status and keeps the readings waiting until it can;
// nothing else waits for it.
#pragma once

#include "Output.h"

#include <chrono>
#include <memory>
#include <string>

namespace hidvarnok {

// The power-cut bound: readings reach the disk (fsync'ed) at most this long
// after they were taken. Each commit costs its pages of log, fsync'ed, and
// of the log's index: at 32 thermometers a commit every 20 s wrote some
// 200 MB a day to the device on a year's store, one a minute a little more
// than a third of that (the CSV log holds every row within 2 s meanwhile).
constexpr std::chrono::seconds kHistoryCommitInterval{60};

std::unique_ptr<COutput> StartHistory(const OutputContext& context, std::string& error);

}  // namespace hidvarnok
