// SPDX-License-Identifier: GPL-3.0-or-later
// The transfers and commands on the current device against a simulated
// thermometer: transfer headers, framing into output reports, the
// temperature code and its failure values, the calibration record, and
// when the 500 ms wait happens.
#include "SimulatedDevices.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using hidvarnok::DecodeTemperature;
using hidvarnok::kCommandLength;
using hidvarnok::kNotRead;
using hidvarnok::kNotSent;
using hidvarnok::kReadWaitMs;
using hidvarnok::kZeroReply;
using hidvarnok::SimulatedThermometer;
using Header = std::array<uint8_t, 8>;

// The waits a test expects when a command waited exactly once for its reply. Comparing the whole
// list also catches a second wait or one of another length.
const std::vector<int> kOneWait = {kReadWaitMs};

// Builds the full 256-byte command as the device should receive it: the letter in byte 0 and
// zeroes behind it. Comparing against all of it catches stale bytes anywhere in the buffer, not
// just a wrong letter.
std::vector<uint8_t> CommandOf(uint8_t letter)
{
    std::vector<uint8_t> command(kCommandLength, 0);
    command[0] = letter;
    return command;
}

// ---- Temperature code -------------------------------------------------------

struct TemperatureCase {
    // The two bytes form a signed 12-bit code in sixteenths of a degree: b0 holds the high 8 bits,
    // the upper half of b1 the low 4. 0x19 0x80 gives 0x198 = 408, and 408 / 16 = 25.5; 0xFF 0xF0
    // gives 0xFFF = -1, so -0.0625.
    uint8_t b0, b1;
    double degrees;
};

const TemperatureCase kTemperatureCases[] = {
    {0x19, 0x80, 25.5},   {0x01, 0x90, 1.5625}, {0x7F, 0xF0, 127.9375},
    {0xFF, 0xF0, -0.0625}, {0x80, 0x00, -128.0}, {0x00, 0x0F, 0.0},  // the low 4 bits do not count
};

// GoogleTest finds this overload by argument type and prints a failing case as its two bytes, such
// as 1980. Four digits and the terminator take 5 of the 8 chars.
void PrintTo(const TemperatureCase& c, std::ostream* out)
{
    char bytes[8];
    std::snprintf(bytes, sizeof bytes, "%02X%02X", c.b0, c.b1);
    *out << bytes;
}

class TemperatureCode : public ::testing::TestWithParam<TemperatureCase> {};

TEST_P(TemperatureCode, Decodes)
{
    EXPECT_DOUBLE_EQ(DecodeTemperature(GetParam().b0, GetParam().b1), GetParam().degrees);
}

INSTANTIATE_TEST_SUITE_P(Codes, TemperatureCode, ::testing::ValuesIn(kTemperatureCases));

// The simulated firmware sends the low 4 bits of byte 1 as zero, so the
// cases that set them are left to the decoding test above.
std::vector<TemperatureCase> CasesTheThermometerCanSend()
{
    // This runs while the tests are being registered, before any fixture exists, so it may use
    // only the table above. Of the six cases it drops 0x00 0x0F, whose low 4 bits are set.
    std::vector<TemperatureCase> cases;
    for (const TemperatureCase& c : kTemperatureCases)
        if ((c.b1 & 0x0F) == 0)
            cases.push_back(c);
    return cases;
}

class TemperatureRead : public SimulatedDevices, public ::testing::WithParamInterface<TemperatureCase> {};

TEST_P(TemperatureRead, ComesBackFromTheThermometer)
{
    const TemperatureCase& c = GetParam();
    // Packs the two bytes into the 12-bit code the simulated device holds, the reverse of the
    // decoding: 0x19 and 0x80 become 0x190 | 0x8 = 0x198. The device must then produce the same
    // two bytes for the test to get 25.5 back.
    ASSERT_EQ(PlugAndSelect({Steady([&](SimulatedThermometer& t) { t.temperatureCode = (c.b0 << 4) | (c.b1 >> 4); })}),
              1);
    EXPECT_DOUBLE_EQ(EMyReadTemp(true), c.degrees);
    EXPECT_EQ(waits, kOneWait);
}

INSTANTIATE_TEST_SUITE_P(Codes, TemperatureRead, ::testing::ValuesIn(CasesTheThermometerCanSend()));

TEST_F(SimulatedDevices, ZeroReplyIsNotATemperature)
{
    // An all-zero reply has its own result, distinct from a real reading of 0 degrees, so callers
    // can tell the two apart. The comparison is exact because the result is a marker, not a
    // measurement.
    ASSERT_EQ(PlugAndSelect({Steady([](SimulatedThermometer& t) { t.zeroReply = true; })}), 1);
    EXPECT_EQ(EMyReadTemp(true), kZeroReply);
}

// ---- Failure values and the wait ------------------------------------------------

struct FailureCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. They reach
    // the device through free functions instead of through the fixture.
    void (*fault)();
    double result;
    std::vector<int> waits;
    // Tells the two kinds of failure apart: 0 means the command never went out and no reply was
    // asked for, 1 means the reply was requested and the request failed.
    int featureReads;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ReadTempFailure : public SimulatedDevices, public ::testing::WithParamInterface<FailureCase> {};

// A failed command returns at once; only a failed reply has waited. Neither
// changes the table.
TEST_P(ReadTempFailure, GivesItsValue)
{
    ASSERT_EQ(PlugAndSelect({Steady()}), 1);
    // The fault comes after a successful detection, so slot 0 is filled when the command fails.
    // That is why the last check can expect its path to be unchanged, even for the unplugged
    // thermometer.
    GetParam().fault();
    EXPECT_EQ(EMyReadTemp(true), GetParam().result);
    EXPECT_EQ(waits, GetParam().waits);
    EXPECT_EQ(Device(0).featureReads, GetParam().featureReads);
    EXPECT_EQ(hidvarnok::SlotPath(0), DataPath(0));
}

// Alters the first plugged-in device through the global backend, because the captureless lambdas
// in the table have no access to the fixture's own Change.
void ChangeThermometer(const std::function<void(SimulatedThermometer&)>& change)
{
    hidvarnok::SimulatedBackend()->Change(0, change);
}

// The first three cases pick an index with no device behind it: below the table, free, and one
// past the last slot. The last case is the only one whose command succeeds, so it alone waits and
// tries a feature read.
const FailureCase kFailureCases[] = {
    {"NoDeviceSelected", [] { EMySetCurrentDev(-1); }, kNotSent, {}, 0},
    {"SlotNotInUse", [] { EMySetCurrentDev(5); }, kNotSent, {}, 0},
    {"SlotBeyondTheTable", [] { EMySetCurrentDev(hidvarnok::kSlotCount); }, kNotSent, {}, 0},
    {"Unplugged", [] { ChangeThermometer([](SimulatedThermometer& t) { t.present = false; }); }, kNotSent, {}, 0},
    {"FeatureReadFails", [] { ChangeThermometer([](SimulatedThermometer& t) { t.failFeatureRead = true; }); }, kNotRead,
     kOneWait, 1},
};

INSTANTIATE_TEST_SUITE_P(Faults, ReadTempFailure, ::testing::ValuesIn(kFailureCases));

// ---- Transfer header ------------------------------------------------------------

struct HeaderCase {
    // In the expected headers, byte 4 is the report byte, byte 5 the low byte of the length, and
    // byte 6 the direction: 2 for a write, 1 for a read. The other five bytes are the same in each
    // case.
    const char* name;
    bool read;
    uint8_t reportByte;
    int32_t length;
    Header header;
};

// Only the low length byte travels: 256 = 0x100 is sent as 0x00, and 300 = 0x12C as 0x2C. A length
// above 255 therefore cannot be recovered from the header.
const HeaderCase kHeaderCases[] = {
    {"Write256", false, 0, 256, {0x0A, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x02, 0x00}},
    {"Read256", true, 0, 256, {0x0A, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x01, 0x00}},
    {"WriteShortWithReportByte", false, 0x5A, 7, {0x0A, 0x0B, 0x0C, 0x0D, 0x5A, 0x07, 0x02, 0x00}},
    {"ReadLongerThan256", true, 0x01, 300, {0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x2C, 0x01, 0x00}},
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class TransferHeader : public SimulatedDevices, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(TransferHeader, CarriesReportByteLowLengthByteAndDirection)
{
    ASSERT_EQ(PlugAndSelect({Steady()}), 1);
    const HeaderCase& c = GetParam();
    // The buffer is exactly as long as the transfer, including the 300-byte read, so the call has
    // room for every byte it is told to move.
    std::vector<uint8_t> buffer(static_cast<size_t>(c.length), 0);
    buffer[0] = 'C';
    EXPECT_TRUE(c.read ? EMyReadHid(buffer.data(), c.reportByte, c.length)
                       : EMyWriteHid(buffer.data(), c.reportByte, c.length));
    // Stops the test if there is no header, since indexing an empty list on the next line would be
    // undefined. It also shows that one transfer sends one header.
    ASSERT_EQ(Device(0).headers.size(), 1u);
    EXPECT_EQ(Device(0).headers[0], c.header);
}

INSTANTIATE_TEST_SUITE_P(Transfers, TransferHeader, ::testing::ValuesIn(kHeaderCases));

TEST_F(SimulatedDevices, WriteOfNoBytesSendsTheHeaderOnly)
{
    ASSERT_EQ(PlugAndSelect({Steady()}), 1);
    // Gives the call a valid address although no byte is to be sent from it.
    const uint8_t unused = 0;
    EXPECT_TRUE(EMyWriteHid(&unused, 0, 0));
    // The single report is the header; an empty payload must not add a blank one. The header
    // equals that of a 256-byte write, because 0 and 256 share the low byte 0x00.
    EXPECT_EQ(Device(0).reportsWritten, 1);
    ASSERT_EQ(Device(0).headers.size(), 1u);
    EXPECT_EQ(Device(0).headers[0], (Header{0x0A, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x02, 0x00}));
}

// ---- Framing into output reports -------------------------------------------

struct FramingCase {
    int reportLength;  // L, with the report-ID byte
    int headerReports;
    int commandReports;
};

void PrintTo(const FramingCase& c, std::ostream* out) { *out << "L" << c.reportLength; }

// L - 1 bytes a report: the 8-byte header and the 256-byte command each
// take ceil(n / (L - 1)) reports.
const FramingCase kFramingCases[] = {
    {2, 8, 256},
    {9, 1, 32},
    {10, 1, 29},
    {65, 1, 4},
};

class Framing : public SimulatedDevices, public ::testing::WithParamInterface<FramingCase> {};

// Whatever L, the command reaches the firmware whole and the reply is read.
TEST_P(Framing, CutsHeaderAndCommandIntoReports)
{
    const FramingCase& c = GetParam();
    ASSERT_EQ(PlugAndSelect({Steady([&](SimulatedThermometer& t) { t.outputReportLength = c.reportLength; })}), 1);
    // EMyInitConfig sends one command and asks for no reply, so the report count is one header
    // plus one command. It has to be checked before the temperature read below, which writes
    // further reports.
    EXPECT_TRUE(EMyInitConfig(true));
    EXPECT_EQ(Device(0).reportsWritten, c.headerReports + c.commandReports);
    ASSERT_EQ(Device(0).commands.size(), 1u);
    EXPECT_EQ(Device(0).commands[0], CommandOf('C'));

    // 25.0 is what an unchanged Steady() thermometer reports. Getting it shows that the reply path
    // also works with this report length.
    EXPECT_DOUBLE_EQ(EMyReadTemp(true), 25.0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Framing, ::testing::ValuesIn(kFramingCases));

struct PaddingCase {
    const char* name;
    int reportLength;
    std::vector<uint8_t> payload;
    // The whole report including the leading report-ID byte, so its size equals reportLength.
    std::vector<uint8_t> lastReport;
};

const PaddingCase kPaddingCases[] = {
    // 13 bytes in 9-byte reports: the second report holds 5 and is padded;
    // the first report's bytes must not show through.
    {"ShortLastReport", 9, std::vector<uint8_t>(13, 0xFF), {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
    {"HeaderInOneLongReport", 65, {}, [] {
         std::vector<uint8_t> report(65, 0x00);
         const uint8_t header[8] = {0x0A, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x02, 0x00};
         std::copy(header, header + 8, report.begin() + 1);
         return report;
     }()},
};

void PrintTo(const PaddingCase& c, std::ostream* out) { *out << c.name; }

class Padding : public SimulatedDevices, public ::testing::WithParamInterface<PaddingCase> {};

TEST_P(Padding, ReportIdZeroThenZeroesAfterTheSequence)
{
    const PaddingCase& c = GetParam();
    ASSERT_EQ(PlugAndSelect({Steady([&](SimulatedThermometer& t) { t.outputReportLength = c.reportLength; })}), 1);
    // An exact-size copy, so that reading past the payload shows up under
    // the sanitizer build.
    const std::vector<uint8_t> payload = c.payload;
    // For the empty payload data() may be null, so the zero length alone has to keep the pointer
    // from being used.
    EXPECT_TRUE(EMyWriteHid(payload.data(), 0, static_cast<int32_t>(payload.size())));
    EXPECT_EQ(Device(0).lastReport, c.lastReport);
}

INSTANTIATE_TEST_SUITE_P(Reports, Padding, ::testing::ValuesIn(kPaddingCases));

// A report of the report-ID byte alone has no room for payload: a transfer
// must end with a failure instead of looping.
TEST_F(SimulatedDevices, ReportWithoutRoomForPayloadFailsTheTransfer)
{
    // Here L - 1 is 0, so no number of reports could carry the header.
    ASSERT_EQ(PlugAndSelect({Steady([](SimulatedThermometer& t) { t.outputReportLength = 1; })}), 1);
    const auto command = CommandOf('C');
    EXPECT_FALSE(EMyWriteHid(command.data(), 0, kCommandLength));
    EXPECT_EQ(EMyReadTemp(true), kNotSent);
    // Covers both calls above: the direct write and the command built on it give up before the
    // first report goes out.
    EXPECT_EQ(Device(0).reportsWritten, 0);
}

// ---- Commands -------------------------------------------------------------------

struct CommandCase {
    const char* name;
    // The result of the call is dropped on purpose; these cases look only at the bytes that reach
    // the device.
    std::function<void()> call;
    uint8_t letter;
};

const CommandCase kCommandCases[] = {
    {"InitConfigOn", [] { EMyInitConfig(true); }, 'C'},
    {"InitConfigOff", [] { EMyInitConfig(false); }, 'D'},
    {"ReadTempOn", [] { EMyReadTemp(true); }, 'T'},
    {"ReadTempOff", [] { EMyReadTemp(false); }, 'S'},
    {"ReadEP",
     [] {
         // Room for the six bytes that EMyReadEP hands out; their values do not matter here.
         uint8_t b[6];
         EMyReadEP(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
     },
     'R'},
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class CommandLetter : public SimulatedDevices, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandLetter, GoesOutAsAWholeZeroedBuffer)
{
    ASSERT_EQ(PlugAndSelect({Steady()}), 1);
    GetParam().call();
    // Exactly one command is expected even from the calls that go on to read a reply, since a read
    // does not count as a command.
    ASSERT_EQ(Device(0).commands.size(), 1u);
    EXPECT_EQ(Device(0).commands[0], CommandOf(GetParam().letter));
}

INSTANTIATE_TEST_SUITE_P(Letters, CommandLetter, ::testing::ValuesIn(kCommandCases));

TEST_F(SimulatedDevices, InitConfigReportsTheWrite)
{
    ASSERT_EQ(PlugAndSelect({Steady()}), 1);
    // The result follows the write alone: true without any wait while the device is present, false
    // for the same call once it is unplugged.
    EXPECT_TRUE(EMyInitConfig(true));
    EXPECT_TRUE(waits.empty());
    Change(0, [](SimulatedThermometer& t) { t.present = false; });
    EXPECT_FALSE(EMyInitConfig(true));
}

// ---- Calibration record ---------------------------------------------------------

using Record = std::array<uint8_t, 6>;

// Returns the record and passes the success flag through the parameter, so a test can check the
// bytes even when the call failed.
Record ReadEP(bool& ok)
{
    Record out;
    out.fill(0xEE);  // shows which bytes the call left alone
    ok = EMyReadEP(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    return out;
}

TEST_F(SimulatedDevices, ReadEPHandsOutTheRecordAfterTheWait)
{
    // Byte 0 of the simulated record is 0, yet 'R' comes back in its place; only bytes 1 to 5
    // carry calibration data.
    ASSERT_EQ(PlugAndSelect({Steady([](SimulatedThermometer& t) { t.record = {0, 'X', 25, 3, 25, 3}; })}), 1);
    bool ok = false;
    EXPECT_EQ(ReadEP(ok), (Record{'R', 'X', 25, 3, 25, 3}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(waits, kOneWait);
}

TEST_F(SimulatedDevices, ReadEPPassesAnyIdentityOn)
{
    // An identity byte other than 'X' is neither refused nor altered, so judging it is left to the
    // caller.
    ASSERT_EQ(PlugAndSelect({Steady([](SimulatedThermometer& t) { t.record = {0, 'Y', 9, 0, 9, 0}; })}), 1);
    bool ok = false;
    EXPECT_EQ(ReadEP(ok), (Record{'R', 'Y', 9, 0, 9, 0}));
    EXPECT_TRUE(ok);
}

TEST_F(SimulatedDevices, ReadEPAfterAFailedReadHandsOutTheCommand)
{
    ASSERT_EQ(PlugAndSelect({Steady([](SimulatedThermometer& t) { t.failFeatureRead = true; })}), 1);
    bool ok = true;
    // No 0xEE is left, so all six outputs are written even on failure. They come from the buffer
    // that still holds the command, which is why a caller must check the result before using them.
    EXPECT_EQ(ReadEP(ok), (Record{'R', 0, 0, 0, 0, 0}));
    EXPECT_FALSE(ok);
    EXPECT_EQ(waits, kOneWait);
}

// 'R' waits and reads even when its write failed. The write goes to a slot
// without a device; during the wait slot 0 becomes current, so the read
// that follows reaches a thermometer, which has had no 'R' to answer: its
// empty reply overwrites the command.
TEST_F(SimulatedDevices, ReadEPAfterAFailedWriteStillWaitsAndReads)
{
    ASSERT_EQ(PlugAndSelect({Steady()}), 1);
    EMySetCurrentDev(5);
    // This takes the place of the function that normally fills waits, so it has to record the wait
    // itself before it switches slots.
    hidvarnok::SetSleepFunction([this](int milliseconds) {
        waits.push_back(milliseconds);
        EMySetCurrentDev(0);
    });
    bool ok = true;
    EXPECT_EQ(ReadEP(ok), (Record{0, 0, 0, 0, 0, 0}));
    // The failed write decides the result, although the later read did reach a thermometer.
    EXPECT_FALSE(ok);
    EXPECT_EQ(waits, kOneWait);
    EXPECT_EQ(Device(0).featureReads, 1);
    EXPECT_TRUE(Device(0).commands.empty());
}

TEST_F(SimulatedDevices, WriteEPSendsTheFiveBytesAndTheRecordReadsBack)
{
    ASSERT_EQ(PlugAndSelect({Steady()}), 1);
    const uint8_t p[5] = {'X', 30, 0, 30, 0};
    EXPECT_TRUE(EMyWriteEP(&p[0], &p[1], &p[2], &p[3], &p[4]));
    EXPECT_TRUE(waits.empty());
    // The five bytes follow the letter at positions 1 to 5, the same places they hold in the 'R'
    // reply.
    std::vector<uint8_t> expected = CommandOf('W');
    std::copy(p, p + 5, expected.begin() + 1);
    ASSERT_EQ(Device(0).commands.size(), 1u);
    EXPECT_EQ(Device(0).commands[0], expected);

    // Reads back through the device, so it confirms that the record was stored and not just sent.
    // It adds a second command and must therefore come after the size check above.
    bool ok = false;
    EXPECT_EQ(ReadEP(ok), (Record{'R', 'X', 30, 0, 30, 0}));
    EXPECT_TRUE(ok);
}

TEST_F(SimulatedDevices, WriteEPFailsWithoutADevice)
{
    // Nothing has been plugged in or detected, so the current index leads to an empty slot and the
    // write fails.
    const uint8_t p[5] = {'X', 20, 0, 20, 0};
    EXPECT_FALSE(EMyWriteEP(&p[0], &p[1], &p[2], &p[3], &p[4]));
}

// ---- EMyWriteTempText -------------------------------------------------------------

struct TempTextCase {
    const char* name;
    bool flag;
    // The value expected in byte 6 of the second command: '1' for true, 's' for false.
    uint8_t byte6;
};

void PrintTo(const TempTextCase& c, std::ostream* out) { *out << c.name; }

class WriteTempText : public SimulatedDevices, public ::testing::WithParamInterface<TempTextCase> {};

// The second command is the 'R' reply itself with byte 6 set.
TEST_P(WriteTempText, SendsTheReplyBackWithByteSix)
{
    ASSERT_EQ(PlugAndSelect({Steady([](SimulatedThermometer& t) { t.record = {0, 'X', 21, 5, 21, 5}; })}), 1);
    EXPECT_TRUE(EMyWriteTempText(GetParam().flag));
    EXPECT_EQ(waits, kOneWait);
    // Starting from CommandOf('R') supplies the zeroes behind the seven copied bytes. Byte 0 stays
    // 'R', so the text command has no letter of its own.
    std::vector<uint8_t> second = CommandOf('R');
    const uint8_t reply[7] = {'R', 'X', 21, 5, 21, 5, GetParam().byte6};
    std::copy(reply, reply + 7, second.begin());
    // Comparing the complete list fixes the number of commands, their order and every byte in
    // them.
    EXPECT_EQ(Device(0).commands, (std::vector<std::vector<uint8_t>>{CommandOf('R'), second}));
}

INSTANTIATE_TEST_SUITE_P(Flags, WriteTempText,
                         ::testing::Values(TempTextCase{"FlagOn", true, '1'}, TempTextCase{"FlagOff", false, 's'}));

TEST_F(SimulatedDevices, WriteTempTextStopsAfterAFailedRead)
{
    ASSERT_EQ(PlugAndSelect({Steady([](SimulatedThermometer& t) { t.failFeatureRead = true; })}), 1);
    EXPECT_FALSE(EMyWriteTempText(true));
    // Only the 'R' went out. Going on would have sent a buffer that never received the device's
    // record.
    EXPECT_EQ(Device(0).commands.size(), 1u);
}

TEST_F(SimulatedDevices, WriteTempTextStopsAfterAFailedWriteWithoutWaiting)
{
    // With no device the first write fails and the call ends there, unlike EMyReadEP, which waits
    // and reads even after a failed write.
    EXPECT_FALSE(EMyWriteTempText(true));
    EXPECT_TRUE(waits.empty());
}

}  // namespace
