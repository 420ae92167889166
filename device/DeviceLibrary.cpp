// SPDX-License-Identifier: LGPL-2.1-or-later
// The device table and the command exchange with the current thermometer.
// Process-global state, used from one thread only.
#include "DeviceLibrary.h"

#include "HidExchange.h"
#include "SimulatedHid.h"

#include <array>
#include <cstdlib>

namespace hidvarnok {
namespace {

struct DeviceSlot {
    std::string parentKey;  // empty: the slot is free
    std::string location;   // where the thermometer is plugged
    bool inUse = false;
    InterfaceRecord first;  // room for a second interface of the device; never opened
    InterfaceRecord data;
};

struct LibraryState {
    int currentIndex = -1;
    int deviceCount = 0;
    std::array<DeviceSlot, kSlotCount> slots;
    std::vector<std::string> problems;
    bool accessDenied = false;
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}

// HIDVARNOK_SIMULATE=n (n >= 0) runs on n simulated thermometers; anything
// else uses hidraw.
std::unique_ptr<HidBackend> ChooseBackend()
{
    const char* simulate = std::getenv("HIDVARNOK_SIMULATE");
    if (simulate && *simulate) {
        char* end = nullptr;
        const long count = std::strtol(simulate, &end, 10);
        if (*end == '\0' && count >= 0 && count <= 1000) {
            auto simulated = std::make_unique<SimulatedHidBackend>(static_cast<int>(count));
            ApplySimulationEnvironment(*simulated);
            return simulated;
        }
    }
    return MakeHidrawBackend();
}

void FreeSlot(DeviceSlot& slot)
{
    CloseInterface(slot.first, true);
    CloseInterface(slot.data, true);
    slot.parentKey.clear();
    slot.location.clear();
    slot.inUse = false;
}

bool SlotCheck(int index)
{
    const LibraryState& s = State();
    return index >= 0 && index < kSlotCount && s.slots[static_cast<size_t>(index)].inUse
        && !s.slots[static_cast<size_t>(index)].parentKey.empty();
}

InterfaceRecord* CurrentDataInterface()
{
    LibraryState& s = State();
    if (s.currentIndex == -1 || !SlotCheck(s.currentIndex))
        return nullptr;
    return &s.slots[static_cast<size_t>(s.currentIndex)].data;
}

}  // namespace

HidBackend& Backend()
{
    static std::unique_ptr<HidBackend> backend = ChooseBackend();
    return *backend;
}

std::string LeftOutText(const std::string& path)
{
    return path + ": left out, the table holds " + std::to_string(kSlotCount) + " thermometers";
}

const std::vector<std::string>& EnumerationProblems() { return State().problems; }

bool EnumerationAccessDenied() { return State().accessDenied; }

std::string SlotPath(int index)
{
    return SlotCheck(index) ? State().slots[static_cast<size_t>(index)].data.path : std::string();
}

std::string SlotLocation(int index)
{
    return SlotCheck(index) ? State().slots[static_cast<size_t>(index)].location : std::string();
}

SimulatedHidBackend* SimulatedBackend() { return dynamic_cast<SimulatedHidBackend*>(&Backend()); }

double DecodeTemperature(uint8_t b0, uint8_t b1)
{
    const int code = b0 * 16 + b1 / 16;
    return (b0 & 0x80) ? -(4096 - code) * 0.0625 : code * 0.0625;
}

}  // namespace hidvarnok

using namespace hidvarnok;

extern "C" {

int32_t EMyDetectDevice(void* /*window: Linux has no per-window device notifications*/)
{
    LibraryState& s = State();
    for (DeviceSlot& slot : s.slots)
        FreeSlot(slot);
    s.deviceCount = 0;
    s.problems.clear();
    s.accessDenied = false;

    std::string error;
    const std::vector<HidInterfaceInfo> interfaces = Backend().Enumerate(error);
    if (!error.empty())
        s.problems.push_back(error);

    for (const HidInterfaceInfo& info : interfaces) {
        const bool looksLikeThermometer =
            info.vendorId == kThermometerVendorId && info.productId == kThermometerProductId;
        // What enumeration already tells apart needs no open.
        if (info.vendorId != 0 && !looksLikeThermometer)
            continue;
        size_t index = 0;
        while (index < s.slots.size() && !s.slots[index].parentKey.empty()
               && s.slots[index].parentKey != info.parentKey)
            ++index;
        if (index == s.slots.size()) {
            if (looksLikeThermometer)
                s.problems.push_back(LeftOutText(info.path));
            continue;
        }
        DeviceSlot& slot = s.slots[index];
        // Only the first data interface of a physical device takes a slot,
        // so that the count equals the slots in use, 0 to count - 1.
        if (!slot.parentKey.empty())
            continue;
        error.clear();
        bool accessDenied = false;
        if (OpenDataInterface(info.path, slot.data, error, &accessDenied)) {
            slot.parentKey = info.parentKey;
            slot.location = info.location;
            slot.inUse = true;
            ++s.deviceCount;
        } else if (looksLikeThermometer && !error.empty()) {
            s.problems.push_back(error);
            s.accessDenied = s.accessDenied || accessDenied;
        }
    }
    return s.deviceCount;
}

int32_t EMyCloseDevice(void)
{
    LibraryState& s = State();
    for (DeviceSlot& slot : s.slots) {
        if (slot.inUse) {
            FreeSlot(slot);
            return --s.deviceCount;
        }
    }
    return s.deviceCount;
}

int32_t EMySetCurrentDev(int32_t index)
{
    State().currentIndex = index;
    return index;
}

bool EMyWriteHid(const uint8_t* buffer, uint8_t reportByte, int32_t length)
{
    InterfaceRecord* record = CurrentDataInterface();
    return record && WriteTransfer(*record, buffer, reportByte, length);
}

bool EMyReadHid(uint8_t* buffer, uint8_t reportByte, int32_t length)
{
    InterfaceRecord* record = CurrentDataInterface();
    return record && ReadTransfer(*record, buffer, reportByte, length);
}

bool EMyInitConfig(bool flag)
{
    return InitConfig(CurrentDataInterface, flag);
}

bool EMyReadEP(uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4, uint8_t* b5)
{
    std::array<uint8_t, 6> record{};
    const bool ok = ReadCalibrationRecord(CurrentDataInterface, record);
    *b0 = record[0];
    *b1 = record[1];
    *b2 = record[2];
    *b3 = record[3];
    *b4 = record[4];
    *b5 = record[5];
    return ok;
}

double EMyReadTemp(bool flag)
{
    return ReadTemperature(CurrentDataInterface, flag);
}

bool EMyWriteEP(const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, const uint8_t* p4, const uint8_t* p5)
{
    return WriteCalibrationRecord(CurrentDataInterface, {*p1, *p2, *p3, *p4, *p5});
}

bool EMyWriteTempText(bool flag)
{
    auto buffer = CommandBuffer('R');
    if (!EMyWriteHid(buffer.data(), 0, kCommandLength))
        return false;
    WaitForReply();
    if (!EMyReadHid(buffer.data(), 0, kCommandLength))
        return false;
    buffer[6] = flag ? '1' : 's';
    return EMyWriteHid(buffer.data(), 0, kCommandLength);
}

}  // extern "C"
