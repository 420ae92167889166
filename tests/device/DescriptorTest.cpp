// SPDX-License-Identifier: GPL-3.0-or-later
// The report descriptor parser against descriptors of real devices (hex files
// under fixtures/, each beside its expected collections) and against
// truncated and malformed input, which must give no collections and never
// read past the end (run under the sanitizer build to see over-reads).
#include "HidDescriptor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hidvarnok::HidCollectionCaps;
using hidvarnok::ParseReportDescriptor;

constexpr int kMaxReportBytes = (1 << 20) / 8 + 1;  // the parser's own ceiling

// Hex bytes separated by blanks; '#' starts a comment that runs to the end
// of the line.
std::vector<uint8_t> ParseHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word) {
            unsigned value = 0;
            char rest = 0;
            if (word.size() != 2 || std::sscanf(word.c_str(), "%2x%c", &value, &rest) != 1) {
                ADD_FAILURE() << "not a hex byte: \"" << word << "\"";
                return {};
            }
            bytes.push_back(static_cast<uint8_t>(value));
        }
    }
    return bytes;
}

std::string ReadFixture(const std::string& fileName)
{
    const std::string path = std::string(HIDVARNOK_FIXTURE_DIR) + "/" + fileName;
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "open " << path << ": cannot read the fixture";
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One collection as a line of text, so that a mismatch reads plainly.
std::string Describe(const HidCollectionCaps& caps)
{
    char line[96];
    std::snprintf(line, sizeof line, "0x%04X 0x%04X %d %d %d", caps.usagePage, caps.usage, caps.inputReportLength,
                  caps.outputReportLength, caps.featureReportLength);
    return line;
}

std::vector<std::string> Describe(const std::vector<HidCollectionCaps>& collections)
{
    std::vector<std::string> lines;
    for (const HidCollectionCaps& caps : collections)
        lines.push_back(Describe(caps));
    return lines;
}

// The .expected file: one line a top-level collection, in Describe's form.
std::vector<std::string> ReadExpected(const std::string& name)
{
    std::vector<std::string> lines;
    std::istringstream text(ReadFixture(name + ".expected"));
    std::string line;
    while (std::getline(text, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        unsigned page = 0, usage = 0;
        HidCollectionCaps caps;
        if (std::sscanf(line.c_str(), "%x %x %d %d %d", &page, &usage, &caps.inputReportLength,
                        &caps.outputReportLength, &caps.featureReportLength)
            != 5) {
            ADD_FAILURE() << name << ".expected: not a collection line: \"" << line << "\"";
            continue;
        }
        caps.usagePage = static_cast<uint16_t>(page);
        caps.usage = static_cast<uint16_t>(usage);
        lines.push_back(Describe(caps));
    }
    return lines;
}

bool HasDataInterface(const std::vector<HidCollectionCaps>& collections)
{
    for (const HidCollectionCaps& caps : collections)
        if (caps.usagePage == 1 && caps.usage == 3)
            return true;
    return false;
}

// Parses a copy held in a heap block of exactly the given size, so that any
// read past the end lands outside the block.
std::vector<HidCollectionCaps> ParseExactCopy(const std::vector<uint8_t>& bytes, size_t size)
{
    const std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<long>(size));
    return ParseReportDescriptor(copy.data(), copy.size());
}

// A fixture pair under fixtures/: <name>.hex and <name>.expected.
struct FixtureFiles {
    const char* name;
};

void PrintTo(const FixtureFiles& files, std::ostream* out) { *out << files.name; }

class FixtureDescriptor : public ::testing::TestWithParam<FixtureFiles> {
protected:
    void SetUp() override
    {
        bytes = ParseHex(ReadFixture(std::string(GetParam().name) + ".hex"));
        expected = ReadExpected(GetParam().name);
        ASSERT_FALSE(bytes.empty());
        ASSERT_FALSE(expected.empty());
    }
    std::vector<uint8_t> bytes;
    std::vector<std::string> expected;
};

TEST_P(FixtureDescriptor, GivesTheExpectedCollections)
{
    EXPECT_EQ(Describe(ParseReportDescriptor(bytes)), expected);
}

// A prefix may end right after a top-level collection and then is a
// shorter, valid descriptor; anywhere else it must give nothing. Either way
// no partly read collection comes out, so a data interface cut short is
// never reported.
TEST_P(FixtureDescriptor, EveryTruncationGivesOnlyWholeLeadingCollections)
{
    for (size_t size = 0; size < bytes.size(); ++size) {
        const std::vector<std::string> got = Describe(ParseExactCopy(bytes, size));
        ASSERT_LT(got.size(), expected.size()) << "prefix of " << size << " bytes";
        EXPECT_EQ(got, std::vector<std::string>(expected.begin(), expected.begin() + static_cast<long>(got.size())))
            << "prefix of " << size << " bytes";
    }
}

TEST_P(FixtureDescriptor, AnySingleByteChangeParsesWithinBounds)
{
    for (size_t pos = 0; pos < bytes.size(); ++pos) {
        std::vector<uint8_t> changed = bytes;
        for (int value = 0; value < 256; ++value) {
            changed[pos] = static_cast<uint8_t>(value);
            for (const HidCollectionCaps& caps : ParseExactCopy(changed, changed.size())) {
                ASSERT_LE(caps.inputReportLength, kMaxReportBytes) << "byte " << pos << " = " << value;
                ASSERT_LE(caps.outputReportLength, kMaxReportBytes) << "byte " << pos << " = " << value;
                ASSERT_LE(caps.featureReportLength, kMaxReportBytes) << "byte " << pos << " = " << value;
            }
        }
    }
}

TEST(ThermometerFixture, ItsDataInterfaceIsFoundOnlyWhole)
{
    const std::vector<uint8_t> bytes = ParseHex(ReadFixture("thermometer.hex"));
    ASSERT_TRUE(HasDataInterface(ParseReportDescriptor(bytes)));
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(HasDataInterface(ParseExactCopy(bytes, size))) << "prefix of " << size << " bytes";
}

INSTANTIATE_TEST_SUITE_P(RealDevices, FixtureDescriptor,
                         ::testing::Values(FixtureFiles{"boot-keyboard"}, FixtureFiles{"boot-mouse"},
                                           FixtureFiles{"keyboard-consumer-ids"}, FixtureFiles{"vendor-collections"},
                                           FixtureFiles{"thermometer"}));

// Hand-made descriptors around a minimal data collection (8-byte output
// reports, so L = 9).
const std::string kDataOpen = "05 01 09 03 A1 01 75 08 95 08 09 01 ";
const std::string kDataClose = "91 02 C0 ";
const std::string kData = kDataOpen + kDataClose;

std::string Repeat(const std::string& item, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += item;
    return text;
}

struct DescriptorCase {
    const char* name;
    std::string hex;
    std::vector<std::string> expected;  // empty: the descriptor is refused
};

const DescriptorCase kDescriptorCases[] = {
    {"Empty", "", {}},
    {"MinimalDataCollection", kData, {"0x0001 0x0003 0 9 0"}},
    {"LongItemIsSkipped", kDataOpen + "FE 03 F0 AA BB CC " + kDataClose, {"0x0001 0x0003 0 9 0"}},
    {"PopRestoresTheGlobals", kDataOpen + "A4 75 10 95 01 81 02 B4 " + kDataClose, {"0x0001 0x0003 3 9 0"}},
    {"FourByteUsageCarriesItsOwnPage", "06 00 FF 0B 03 00 01 00 A1 01 75 08 95 08 91 02 C0",
     {"0x0001 0x0003 0 9 0"}},
    {"UsagePageAfterTheUsage", "06 00 FF 09 03 05 01 A1 01 75 08 95 08 91 02 C0", {"0x0001 0x0003 0 9 0"}},
    {"NestedCollectionsAddUp", kDataOpen + "A1 02 91 02 C0 " + kDataClose, {"0x0001 0x0003 0 17 0"}},
    {"SixteenLevelsOfNesting", "05 01 09 03 A1 01 " + Repeat("A1 02 ", 15) + "75 08 95 08 91 02 " + Repeat("C0 ", 16),
     {"0x0001 0x0003 0 9 0"}},

    {"EndCollectionWithoutCollection", "C0", {}},
    {"EndCollectionOnceTooOften", kData + "C0", {}},
    {"CollectionNeverClosed", kDataOpen + "91 02", {}},
    {"PopWithoutPush", kDataOpen + "B4 " + kDataClose, {}},
    {"ReportIdZero", kDataOpen + "85 00 " + kDataClose, {}},
    {"ReportIdAbove255", kDataOpen + "86 00 01 " + kDataClose, {}},
    {"MainItemOutsideAnyCollection", "75 08 95 08 91 02 " + kData, {}},
    {"HugeSizeTimesCount", kDataOpen + "77 FF FF FF FF 97 FF FF FF FF " + kDataClose, {}},
    {"ItemsThatAddUpPastTheCeiling", kDataOpen + "97 FF FF 00 00 " + Repeat("91 02 ", 3) + "C0", {}},
    {"NestingTooDeep", "05 01 09 03 A1 01 " + Repeat("A1 02 ", 40) + Repeat("C0 ", 41), {}},
    {"PushTooDeep", kDataOpen + Repeat("A4 ", 40) + Repeat("B4 ", 40) + kDataClose, {}},
    {"LongItemRunsPastTheEnd", kDataOpen + kDataClose + "FE 10 00 01 02", {}},
    {"LongItemHeaderCut", kData + "FE 10", {}},
    {"FourByteItemCut", kData + "27 FF FF", {}},
};

void PrintTo(const DescriptorCase& c, std::ostream* out) { *out << c.name; }

class DescriptorCases : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorCases, ParseAsExpected)
{
    const std::vector<uint8_t> bytes = ParseHex(GetParam().hex);
    EXPECT_EQ(Describe(ParseExactCopy(bytes, bytes.size())), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(HandMade, DescriptorCases, ::testing::ValuesIn(kDescriptorCases));

}  // namespace
