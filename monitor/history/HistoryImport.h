// SPDX-License-Identifier: GPL-3.0-or-later
// The store built from what exists: the CSV reading logs of every
// thermometer under the save folder, read once into the store. A
// thermometer's logs are in the folder its name gives (ThermometerFolder);
// those directly in the save folder are the single thermometer's of the
// window's first mode. Rows are local times without an offset: in the hour
// that repeats when the clocks go back, each row takes the earliest of its
// two instants that does not go back before the row above it, so the
// repeated hour follows its predecessors. A garbled row, a row that goes
// back in time and a tail of NUL bytes (a power cut while a file grew) are
// skipped and counted.
#pragma once

#include "HistoryStore.h"

#include <cstdint>
#include <functional>
#include <string>

namespace hidvarnok::history {

struct ImportCounts {
    int thermometers = 0;
    int files = 0;
    int filesTotal = 0;
    std::int64_t rows = 0;
    std::int64_t garbled = 0;       // rows that do not parse
    std::int64_t backwards = 0;     // rows before the row above them
    std::int64_t nulBytes = 0;      // NUL tails skipped
    int nulFiles = 0;
};

// "imported 1234 rows from 5 files of 2 thermometers; skipped: 3 garbled rows, ..."
std::string ImportText(const ImportCounts& counts);

// The time of a local wall-clock time that mktime gave as `when`, after
// `previous`: in a repeated hour, the earliest instant not before previous.
std::int64_t InOrder(std::int64_t when, std::int64_t previous);

// Imports saveDir's logs into store unless it has done so already (the
// store's settings say when). shownCelsius: the unit of rows without a
// letter. singleName: the name the thermometer whose logs lie in saveDir
// itself goes by. progress is called after each file. False, with the
// store's error, when a write failed (the next start tries again).
bool ImportLogsOnce(CHistoryStore& store, const std::string& saveDir, bool shownCelsius, const std::string& singleName,
                    std::int64_t now, const std::function<void(const ImportCounts&)>& progress, ImportCounts& counts,
                    std::string& error);

}  // namespace hidvarnok::history
