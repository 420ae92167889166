// SPDX-License-Identifier: LGPL-2.1-or-later
// Reads a HID report descriptor far enough to tell what each top-level
// collection is and how long its reports are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hidvarnok {

struct HidCollectionCaps {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // Longest report of each kind in bytes, counting the report-ID byte even
    // when the descriptor declares no report IDs (8 data bytes give 9);
    // 0 when the collection has no report of that kind.
    int inputReportLength = 0;
    int outputReportLength = 0;
    int featureReportLength = 0;
};

// The top-level collections in descriptor order. A truncated or malformed
// descriptor yields an empty list.
std::vector<HidCollectionCaps> ParseReportDescriptor(const uint8_t* data, size_t size);

inline std::vector<HidCollectionCaps> ParseReportDescriptor(const std::vector<uint8_t>& bytes)
{
    return ParseReportDescriptor(bytes.data(), bytes.size());
}

}  // namespace hidvarnok
