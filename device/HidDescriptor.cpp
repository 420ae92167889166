// SPDX-License-Identifier: LGPL-2.1-or-later
// Report descriptor walker: short items only carry what we need; long items
// are skipped. Anything that does not add up ends the walk with no result.
#include "HidDescriptor.h"

#include <algorithm>
#include <map>

namespace hidvarnok {
namespace {

// Item types (bits 2-3 of the prefix).
constexpr int kTypeMain = 0;
constexpr int kTypeGlobal = 1;
constexpr int kTypeLocal = 2;

// Main item tags.
constexpr int kInput = 0x8;
constexpr int kOutput = 0x9;
constexpr int kCollection = 0xA;
constexpr int kFeature = 0xB;
constexpr int kEndCollection = 0xC;

// Global item tags.
constexpr int kUsagePage = 0x0;
constexpr int kReportSize = 0x7;
constexpr int kReportId = 0x8;
constexpr int kReportCount = 0x9;
constexpr int kPush = 0xA;
constexpr int kPop = 0xB;

// Local item tags.
constexpr int kUsage = 0x0;

constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr size_t kMaxDepth = 32;       // nesting of collections and of push
constexpr uint64_t kMaxReportBits = 1u << 20;

// A local usage as declared: a 4-byte one carries its own page in the high
// half; a shorter one takes the usage page in force at the next main item,
// as Windows reads it, so a Usage Page may follow the Usage it belongs to.
struct DeclaredUsage {
    uint32_t value = 0;
    bool carriesPage = false;
};

struct GlobalState {
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

// Bits per report ID and kind, for the top-level collection being read.
struct ReportBits {
    std::map<uint32_t, uint64_t> input, output, feature;
};

int LongestReportBytes(const std::map<uint32_t, uint64_t>& bits)
{
    uint64_t longest = 0;
    for (const auto& entry : bits)
        longest = std::max(longest, entry.second);
    return longest == 0 ? 0 : static_cast<int>((longest + 7) / 8 + 1);
}

uint32_t ItemValue(const uint8_t* p, size_t size)
{
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

std::vector<HidCollectionCaps> ParseReportDescriptor(const uint8_t* data, size_t size)
{
    std::vector<HidCollectionCaps> collections;
    std::vector<GlobalState> pushed;
    GlobalState global;
    std::vector<DeclaredUsage> usages;  // local usages since the last main item
    ReportBits bits;
    size_t depth = 0;

    size_t pos = 0;
    while (pos < size) {
        const uint8_t prefix = data[pos];
        if (prefix == kLongItemPrefix) {
            if (pos + 3 > size || pos + 3 + data[pos + 1] > size)
                return {};
            pos += 3 + data[pos + 1];
            continue;
        }
        const size_t itemSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (pos + 1 + itemSize > size)
            return {};
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        const uint32_t value = ItemValue(data + pos + 1, itemSize);
        pos += 1 + itemSize;

        if (type == kTypeGlobal) {
            switch (tag) {
            case kUsagePage: global.usagePage = value; break;
            case kReportSize: global.reportSize = value; break;
            case kReportCount: global.reportCount = value; break;
            case kReportId:
                if (value == 0 || value > 255)
                    return {};
                global.reportId = value;
                break;
            case kPush:
                if (pushed.size() >= kMaxDepth)
                    return {};
                pushed.push_back(global);
                break;
            case kPop:
                if (pushed.empty())
                    return {};
                global = pushed.back();
                pushed.pop_back();
                break;
            default: break;
            }
        } else if (type == kTypeLocal) {
            if (tag == kUsage)
                usages.push_back({value, itemSize == 4});
        } else if (type == kTypeMain) {
            switch (tag) {
            case kCollection:
                if (depth >= kMaxDepth)
                    return {};
                if (depth == 0) {
                    const DeclaredUsage usage = usages.empty() ? DeclaredUsage{} : usages.front();
                    HidCollectionCaps caps;
                    caps.usagePage = static_cast<uint16_t>(usage.carriesPage ? usage.value >> 16 : global.usagePage);
                    caps.usage = static_cast<uint16_t>(usage.value & 0xFFFF);
                    collections.push_back(caps);
                    bits = ReportBits{};
                }
                ++depth;
                break;
            case kEndCollection:
                if (depth == 0)
                    return {};
                if (--depth == 0) {
                    HidCollectionCaps& caps = collections.back();
                    caps.inputReportLength = LongestReportBytes(bits.input);
                    caps.outputReportLength = LongestReportBytes(bits.output);
                    caps.featureReportLength = LongestReportBytes(bits.feature);
                }
                break;
            case kInput:
            case kOutput:
            case kFeature: {
                if (depth == 0)
                    return {};
                auto& kind = tag == kInput ? bits.input : tag == kOutput ? bits.output : bits.feature;
                uint64_t& total = kind[global.reportId];
                total += static_cast<uint64_t>(global.reportSize) * global.reportCount;
                if (total > kMaxReportBits)
                    return {};
                break;
            }
            default: break;
            }
            usages.clear();
        }
    }
    if (depth != 0)
        return {};
    return collections;
}

}  // namespace hidvarnok
