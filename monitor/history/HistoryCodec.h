// SPDX-License-Identifier: GPL-3.0-or-later
// The packed forms of the store's blocks: readings as (time, 1/16 °C) pairs
// and minutes as (minute, count, min, sum, max), each delta-coded into
// variable-length integers and then deflated (zlib). A steady 1 Hz series
// codes its time deltas and most value deltas as the same byte, which
// deflate folds into well under a byte per reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hidvarnok::history {

// One reading: seconds since the epoch (UTC) and the value in 1/16 °C, as
// the thermometer gives it.
struct Sample {
    std::int64_t when = 0;
    std::int32_t sixteenths = 0;
};

// One minute's readings: its start, how many, their lowest, sum and highest
// (sum / count is the true mean).
struct Minute {
    std::int64_t start = 0;
    std::int32_t count = 0;
    std::int32_t min = 0;
    std::int64_t sum = 0;
    std::int32_t max = 0;
};

// Samples in time order, relative to base (the block's start).
std::string PackSamples(const std::vector<Sample>& samples, std::int64_t base, bool deflate);
// Appends the samples of a packed block; false when it is not one.
bool UnpackSamples(const std::string& packed, std::int64_t base, std::vector<Sample>& out);

std::string PackMinutes(const std::vector<Minute>& minutes, std::int64_t base);
bool UnpackMinutes(const std::string& packed, std::int64_t base, std::vector<Minute>& out);

}  // namespace hidvarnok::history
