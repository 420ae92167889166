// SPDX-License-Identifier: GPL-3.0-or-later
// Enumeration into the table of 32 slots, the selection of the current
// device and closing, against simulated thermometers.
#include "SimulatedDevices.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

using hidvarnok::SimulatedThermometer;
using hidvarnok::SlotPath;

// Device nodes of the slots in use, from slot 0 up to the first free one.
std::vector<std::string> LeadingSlots()
{
    // Stopping at the first free slot means a gap hides whatever lies behind it; SlotsInUse exists
    // to reveal that.
    std::vector<std::string> paths;
    for (int i = 0; i < hidvarnok::kSlotCount && !SlotPath(i).empty(); ++i)
        paths.push_back(SlotPath(i));
    return paths;
}

// Counts used slots over the whole table, gaps or not. With slots 0 and 2 in use it gives 2 while
// LeadingSlots lists one path, so comparing both with the detected count proves there is no gap.
int SlotsInUse()
{
    int used = 0;
    for (int i = 0; i < hidvarnok::kSlotCount; ++i)
        used += SlotPath(i).empty() ? 0 : 1;
    return used;
}

struct EnumerationCase {
    const char* name;
    std::vector<SimulatedThermometer> devices;
    // Both the expected paths and, through its size, the expected count.
    std::vector<std::string> slots;  // device nodes of slots 0, 1, ... in use
};

// Each variant differs from the ordinary thermometer in one property, so a skipped device can be
// put down to that property. They are built during static initialization and copied into the table
// below, so they must stay above it.
const SimulatedThermometer kOtherProduct = SimulatedDevices::Steady([](SimulatedThermometer& t) { t.productId = 0x660D; });
const SimulatedThermometer kOtherVendor = SimulatedDevices::Steady([](SimulatedThermometer& t) { t.vendorId = 0x046D; });
const SimulatedThermometer kOtherCollectionFirst =
    SimulatedDevices::Steady([](SimulatedThermometer& t) { t.otherCollectionFirst = true; });
const SimulatedThermometer kTwoDataInterfaces =
    SimulatedDevices::Steady([](SimulatedThermometer& t) { t.secondDataInterface = true; });
const SimulatedThermometer kUnopenable = SimulatedDevices::Steady([](SimulatedThermometer& t) { t.openFails = true; });
const SimulatedThermometer kThermometer = SimulatedDevices::Steady();

// DataPath numbers follow the order of plugging in, not the slots: when device 0 is skipped, slot
// 0 holds DataPath(1). Two devices with two data interfaces each still take two slots, not four.
const EnumerationCase kEnumerationCases[] = {
    {"NoDevice", {}, {}},
    {"OneThermometer", {kThermometer}, {SimulatedDevices::DataPath(0)}},
    {"OtherCollectionListedFirst", {kOtherCollectionFirst}, {SimulatedDevices::DataPath(0)}},
    {"TwoThermometersInOrder", {kThermometer, kThermometer},
     {SimulatedDevices::DataPath(0), SimulatedDevices::DataPath(1)}},
    {"OtherProductSkipped", {kOtherProduct, kThermometer}, {SimulatedDevices::DataPath(1)}},
    {"OtherVendorSkipped", {kOtherVendor}, {}},
    {"TwoDataInterfacesUnderOneParentTakeOneSlot", {kTwoDataInterfaces, kTwoDataInterfaces},
     {SimulatedDevices::DataPath(0), SimulatedDevices::DataPath(1)}},
    {"UnopenableSkipped", {kUnopenable, kThermometer}, {SimulatedDevices::DataPath(1)}},
};

void PrintTo(const EnumerationCase& c, std::ostream* out) { *out << c.name; }

class Enumeration : public SimulatedDevices, public ::testing::WithParamInterface<EnumerationCase> {};

// The callers address the devices as slots 0 to count - 1: the count must
// equal the number of slots in use, and those must lead the table.
TEST_P(Enumeration, FillsTheLeadingSlots)
{
    // The devices are added one by one because they come from the parameter. No slot is selected,
    // as the test only looks at the table.
    for (const SimulatedThermometer& device : GetParam().devices)
        Sim().Add(device);
    const int count = EMyDetectDevice(nullptr);
    EXPECT_EQ(count, static_cast<int>(GetParam().slots.size()));
    EXPECT_EQ(LeadingSlots(), GetParam().slots);
    EXPECT_EQ(SlotsInUse(), count);
}

INSTANTIATE_TEST_SUITE_P(Devices, Enumeration, ::testing::ValuesIn(kEnumerationCases));

TEST_F(Enumeration, FirstEntryAddressesTheFirstThermometer)
{
    // This test and those below use the fixture without a parameter, so they must not call
    // GetParam(). The first device lists another collection ahead of its data interface, and the
    // command must still reach it through slot 0.
    ASSERT_EQ(PlugAndSelect({kOtherCollectionFirst, kThermometer}), 2);
    EXPECT_DOUBLE_EQ(EMyReadTemp(true), 25.0);
    EXPECT_EQ(Device(0).commands.size(), 1u);
    EXPECT_TRUE(Device(1).commands.empty());
}

TEST_F(Enumeration, SlotWithoutDeviceMakesEveryTransferFail)
{
    ASSERT_EQ(PlugAndSelect({kThermometer, kThermometer}), 2);
    // Slot 5 is inside the table but free, with two devices in slots 0 and 1.
    EMySetCurrentDev(5);
    uint8_t buffer[hidvarnok::kCommandLength] = {'T'};
    EXPECT_FALSE(EMyWriteHid(buffer, 0, hidvarnok::kCommandLength));
    EXPECT_FALSE(EMyReadHid(buffer, 0, hidvarnok::kCommandLength));
    EXPECT_FALSE(EMyInitConfig(true));
    EXPECT_EQ(EMyReadTemp(true), hidvarnok::kNotSent);
    // A read also begins by writing a header, so zero reports on both devices shows that none of
    // the four calls fell back to another slot.
    EXPECT_EQ(Device(0).reportsWritten + Device(1).reportsWritten, 0);
}

TEST_F(Enumeration, RedetectionAfterUnplugMovesTheRemainingThermometerToSlotZero)
{
    ASSERT_EQ(PlugAndSelect({kThermometer, kThermometer}), 2);
    Change(0, [](SimulatedThermometer& t) { t.present = false; });
    EXPECT_EQ(EMyDetectDevice(nullptr), 1);
    // The table is rebuilt from the start, so a device's slot can change with each detection. The
    // current index is still 0 and now means the second thermometer.
    EXPECT_EQ(LeadingSlots(), std::vector<std::string>{DataPath(1)});
    EXPECT_DOUBLE_EQ(EMyReadTemp(true), 25.0);
    EXPECT_EQ(Device(1).commands.size(), 1u);
}

TEST_F(Enumeration, ThermometerPluggedInAgainAnswersAfterRedetection)
{
    ASSERT_EQ(PlugAndSelect({kThermometer}), 1);
    // Unplugging and plugging in again leaves the device present but makes the node in the table
    // stale, so only a new detection brings it back.
    Change(0, [](SimulatedThermometer& t) { t.present = false; });
    Change(0, [](SimulatedThermometer& t) { t.present = true; });
    EXPECT_EQ(EMyReadTemp(true), hidvarnok::kNotSent);  // the old node is gone
    ASSERT_EQ(EMyDetectDevice(nullptr), 1);
    EXPECT_DOUBLE_EQ(EMyReadTemp(true), 25.0);
}

TEST_F(Enumeration, DetectionKeepsTheCurrentIndex)
{
    ASSERT_EQ(PlugAndSelect({kThermometer, kThermometer}), 2);
    EMySetCurrentDev(1);
    ASSERT_EQ(EMyDetectDevice(nullptr), 2);
    // Index 1 is still current after the second detection, so the command goes to the second
    // device without another EMySetCurrentDev.
    EXPECT_TRUE(EMyInitConfig(true));
    EXPECT_TRUE(Device(0).commands.empty());
    EXPECT_EQ(Device(1).commands.size(), 1u);
}

TEST_F(Enumeration, CloseDeviceFreesTheLowestSlotPerCall)
{
    ASSERT_EQ(PlugAndSelect({kThermometer, kThermometer}), 2);
    // With two devices the calls return 1, 0 and 0, the number still open after each. Closing does
    // not move the others up: the second thermometer stays in slot 1, whereas a new detection
    // would put it in slot 0.
    EXPECT_EQ(EMyCloseDevice(), 1);
    EXPECT_EQ(SlotPath(0), "");
    EXPECT_EQ(SlotPath(1), DataPath(1));
    EXPECT_FALSE(EMyInitConfig(true));  // slot 0 is still current, now free
    EMySetCurrentDev(1);
    EXPECT_TRUE(EMyInitConfig(true));

    EXPECT_EQ(EMyCloseDevice(), 0);
    EXPECT_EQ(SlotsInUse(), 0);
    EXPECT_EQ(EMyCloseDevice(), 0);  // nothing left to close
}

TEST_F(Enumeration, MoreThanThirtyTwoThermometersFillTheTableAndAreReported)
{
    // Adds 34 devices, two more than there are slots.
    for (int i = 0; i < hidvarnok::kSlotCount + 2; ++i)
        Sim().Add(kThermometer);
    EXPECT_EQ(EMyDetectDevice(nullptr), hidvarnok::kSlotCount);
    EXPECT_EQ(SlotsInUse(), hidvarnok::kSlotCount);
    EXPECT_EQ(SlotPath(hidvarnok::kSlotCount - 1), DataPath(hidvarnok::kSlotCount - 1));
    // An index just past the table or below it gives an empty path, the same as a free slot.
    EXPECT_EQ(SlotPath(hidvarnok::kSlotCount), "");
    EXPECT_EQ(SlotPath(-1), "");
    // The two left out are devices 32 and 33, counted from 0. The indices and the number in the
    // text are written out, so a change of kSlotCount has to be carried over here.
    EXPECT_EQ(hidvarnok::EnumerationProblems(),
              (std::vector<std::string>{DataPath(32) + ": left out, the table holds 32 thermometers",
                                        DataPath(33) + ": left out, the table holds 32 thermometers"}));
    EXPECT_FALSE(hidvarnok::EnumerationAccessDenied());  // a full table is no matter of permissions

    // The first index past the table must not reach device 32, which is plugged in but has no
    // slot.
    EMySetCurrentDev(hidvarnok::kSlotCount);
    EXPECT_EQ(EMyReadTemp(true), hidvarnok::kNotSent);
    EXPECT_EQ(Device(32).reportsWritten + Device(33).reportsWritten, 0);
}

TEST_F(Enumeration, UnopenableThermometerIsNamedWithTheReason)
{
    EXPECT_EQ(PlugAndSelect({kUnopenable, kOtherProduct}), 0);
    // Only the thermometer that could not be opened is listed. The other product is passed over
    // silently, since it is not a device the table looks for.
    EXPECT_EQ(hidvarnok::EnumerationProblems(),
              std::vector<std::string>{"open " + DataPath(0) + ": Permission denied"});
    EXPECT_TRUE(hidvarnok::EnumerationAccessDenied());

    // The next detection starts a fresh list.
    Change(0, [](SimulatedThermometer& t) { t.openFails = false; });
    // Once the open succeeds, both the problem list and the access flag must be cleared, or a
    // caller would go on reporting a cured fault.
    EXPECT_EQ(EMyDetectDevice(nullptr), 1);
    EXPECT_TRUE(hidvarnok::EnumerationProblems().empty());
    EXPECT_FALSE(hidvarnok::EnumerationAccessDenied());
}

}  // namespace
