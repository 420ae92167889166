// SPDX-License-Identifier: GPL-3.0-or-later
// Thermometers found by where they are plugged and read on links of their
// own, beside the device table, against simulated thermometers.
#include "SimulatedDevices.h"
#include "Thermometers.h"

#include <thread>

namespace {

using hidvarnok::CThermometerLink;
using hidvarnok::SimulatedThermometer;
using hidvarnok::ThermometerPlace;

using Thermometers = SimulatedDevices;

SimulatedThermometer At(const std::string& port, int code)
{
    return SimulatedDevices::Steady([&](SimulatedThermometer& t) {
        t.port = port;
        t.temperatureCode = code;
    });
}

std::vector<std::string> Locations()
{
    std::vector<std::string> problems;
    std::vector<std::string> locations;
    for (const ThermometerPlace& place : hidvarnok::FindThermometers(problems))
        locations.push_back(place.location);
    return locations;
}

TEST_F(Thermometers, FoundByPortInSlotOrderOtherDevicesLeftOut)
{
    Sim().Add(At("1-1.2", 400));
    Sim().Add(Steady([](SimulatedThermometer& t) {
        t.vendorId = 0x046D;
        t.port = "1-1.3";
    }));
    Sim().Add(Steady([](SimulatedThermometer& t) { t.otherCollectionFirst = true; }));  // no port
    EXPECT_EQ(Locations(), (std::vector<std::string>{"1-1.2", "/dev/simulated-hidraw2.0"}));
    ASSERT_EQ(EMyDetectDevice(nullptr), 2);
    EXPECT_EQ(hidvarnok::SlotLocation(0), "1-1.2");
    EXPECT_EQ(hidvarnok::SlotLocation(1), "/dev/simulated-hidraw2.0");
    EXPECT_EQ(hidvarnok::SlotLocation(2), "");
}

TEST_F(Thermometers, LinksReadTheirOwnThermometerAtOnce)
{
    Sim().Add(At("1-1.2", 400));  // 25.0 degrees
    Sim().Add(At("1-1.3", 160));  // 10.0 degrees
    Sim().Add(Steady([](SimulatedThermometer& t) { t.otherCollectionFirst = true; }));
    std::vector<std::string> problems;
    const std::vector<ThermometerPlace> places = hidvarnok::FindThermometers(problems);
    ASSERT_EQ(places.size(), 3u);
    CThermometerLink links[3];
    for (size_t i = 0; i < 3; ++i) {
        std::string error;
        ASSERT_TRUE(links[i].Open(places[i], error)) << error;
    }
    double read[3] = {};
    std::thread threads[3];
    for (size_t i = 0; i < 3; ++i)
        threads[i] = std::thread([&, i] { read[i] = links[i].ReadTemp(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(read[0], 25.0);
    EXPECT_EQ(read[1], 10.0);
    EXPECT_EQ(read[2], 25.0);  // through the data interface listed second
    std::array<uint8_t, 6> record{};
    EXPECT_TRUE(links[1].ReadRecord(record));
    EXPECT_EQ(record[1], 'X');
}

TEST_F(Thermometers, LostThermometerFailsOnlyItsOwnLink)
{
    Sim().Add(At("1-1.2", 400));
    Sim().Add(At("1-1.3", 160));
    std::vector<std::string> problems;
    const std::vector<ThermometerPlace> places = hidvarnok::FindThermometers(problems);
    ASSERT_EQ(places.size(), 2u);
    CThermometerLink first, second;
    std::string error;
    ASSERT_TRUE(first.Open(places[0], error));
    ASSERT_TRUE(second.Open(places[1], error));
    Change(0, [](SimulatedThermometer& t) { t.present = false; });
    EXPECT_EQ(first.ReadTemp(), hidvarnok::kNotSent);
    EXPECT_EQ(second.ReadTemp(), 10.0);
    EXPECT_EQ(Locations(), (std::vector<std::string>{"1-1.3"}));

    first.Close();
    EXPECT_EQ(first.ReadTemp(), hidvarnok::kNotSent);
    Change(0, [](SimulatedThermometer& t) { t.openFails = true; });
    Change(0, [](SimulatedThermometer& t) { t.present = true; });
    EXPECT_FALSE(first.Open(hidvarnok::FindThermometers(problems)[0], error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
}

TEST_F(Thermometers, NewEnumerationOrderKeepsEachPortWithItsThermometer)
{
    Sim().Reset(2);  // ports sim-1.1 and sim-1.2
    std::vector<std::string> problems;
    CThermometerLink link;
    std::string error;
    ASSERT_TRUE(link.Open(hidvarnok::FindThermometers(problems)[0], error));
    const int code = Device(0).temperatureCode;
    Sim().Swap(0, 1);
    EXPECT_EQ(Locations(), (std::vector<std::string>{"sim-1.2", "sim-1.1"}));
    EXPECT_EQ(Device(1).temperatureCode, code);
    EXPECT_EQ(link.ReadTemp(), hidvarnok::kNotSent);  // a handle of before the new enumeration
}

}  // namespace
