// The device table and the command exchange with the current thermometer.
// Process-global state, used from one thread only.
#include "DeviceLibrary.h"

#include "HidBackend.h"
#include "HidDescriptor.h"
#include "SimulatedHid.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace hidvarnok {
namespace {

constexpr uint16_t kDataUsagePage = 1;
constexpr uint16_t kDataUsage = 3;
constexpr uint8_t kDirectionRead = 0x01;
constexpr uint8_t kDirectionWrite = 0x02;

struct InterfaceRecord {
    std::string path;
    std::unique_ptr<HidInterface> handle;
    bool readAccess = false;
    bool writeAccess = false;
    bool overlapped = false;
    bool exclusive = false;
    HidCollectionCaps caps;
    HidAttributes attributes;
    std::vector<uint8_t> outputReport;
    bool open = false;
};

struct DeviceSlot {
    std::string parentKey;  // empty: the slot is free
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
    SleepFunction sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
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

HidBackend& Backend()
{
    static std::unique_ptr<HidBackend> backend = ChooseBackend();
    return *backend;
}

void CloseInterface(InterfaceRecord& record, bool releaseAll)
{
    if (!record.open)
        return;
    record.open = false;
    record.path.clear();
    record.handle.reset();
    if (releaseAll) {
        record.caps = HidCollectionCaps{};
        record.outputReport.clear();
        record.outputReport.shrink_to_fit();
    }
}

void FreeSlot(DeviceSlot& slot)
{
    CloseInterface(slot.first, true);
    CloseInterface(slot.data, true);
    slot.parentKey.clear();
    slot.inUse = false;
}

bool OpenInterface(const std::string& path, InterfaceRecord& record, uint16_t usagePage, uint16_t usage,
                   std::string& error, bool& accessDenied)
{
    record.path = path;
    int errorNumber = 0;
    std::unique_ptr<HidInterface> handle = Backend().Open(path, error, errorNumber);
    if (!handle) {
        accessDenied = errorNumber == EACCES || errorNumber == EPERM;
        record.path.clear();
        return false;
    }
    record.readAccess = true;
    record.writeAccess = true;
    record.overlapped = false;
    record.exclusive = false;

    HidAttributes attributes;
    if (!handle->ReadAttributes(attributes, error) || attributes.vendorId != kThermometerVendorId
        || attributes.productId != kThermometerProductId) {
        record.path.clear();
        return false;
    }
    // Of the interface's top-level collections, the one with the wanted
    // usage decides the report lengths.
    const std::vector<HidCollectionCaps> collections = ParseReportDescriptor(attributes.reportDescriptor);
    const HidCollectionCaps* match = nullptr;
    for (const HidCollectionCaps& caps : collections) {
        if (caps.usagePage == usagePage && caps.usage == usage) {
            match = &caps;
            break;
        }
    }
    if (!match) {
        record.path.clear();
        return false;
    }
    record.caps = *match;
    record.attributes = std::move(attributes);
    record.outputReport.assign(static_cast<size_t>(std::max(record.caps.outputReportLength, 0)), 0);
    record.handle = std::move(handle);
    record.open = true;
    return true;
}

bool SlotCheck(int index)
{
    const LibraryState& s = State();
    return index >= 0 && index < kSlotCount && s.slots[static_cast<size_t>(index)].inUse
        && !s.slots[static_cast<size_t>(index)].parentKey.empty();
}

// Sends n bytes as output reports of L bytes: report ID 0, then L - 1 bytes
// of the sequence, zero-padded after its end.
bool WriteOutputReports(InterfaceRecord& record, const uint8_t* bytes, int n)
{
    if (n <= 0)
        return true;
    const size_t reportLength = record.outputReport.size();
    if (reportLength < 2 || !record.handle)
        return false;  // no room for payload: the sequence could never go out
    const size_t chunk = reportLength - 1;
    std::string error;
    for (size_t sent = 0; sent < static_cast<size_t>(n); sent += chunk) {
        std::fill(record.outputReport.begin(), record.outputReport.end(), 0);
        const size_t take = std::min(chunk, static_cast<size_t>(n) - sent);
        std::memcpy(record.outputReport.data() + 1, bytes + sent, take);
        size_t written = 0;
        if (!record.handle->WriteOutputReport(record.outputReport.data(), reportLength, written, error)
            || written < reportLength)
            return false;
    }
    return true;
}

bool SendHeader(InterfaceRecord& record, uint8_t reportByte, int32_t length, uint8_t direction)
{
    const uint8_t header[8] = {0x0A, 0x0B, 0x0C, 0x0D, reportByte, static_cast<uint8_t>(length & 0xFF),
                               direction, 0x00};
    return WriteOutputReports(record, header, sizeof header);
}

InterfaceRecord* CurrentDataInterface()
{
    LibraryState& s = State();
    if (s.currentIndex == -1 || !SlotCheck(s.currentIndex))
        return nullptr;
    return &s.slots[static_cast<size_t>(s.currentIndex)].data;
}

std::array<uint8_t, kCommandLength> Command(uint8_t letter)
{
    std::array<uint8_t, kCommandLength> buffer{};
    buffer[0] = letter;
    return buffer;
}

}  // namespace

void SetSleepFunction(SleepFunction sleep) { State().sleep = std::move(sleep); }

const std::vector<std::string>& EnumerationProblems() { return State().problems; }

bool EnumerationAccessDenied() { return State().accessDenied; }

std::string SlotPath(int index)
{
    return SlotCheck(index) ? State().slots[static_cast<size_t>(index)].data.path : std::string();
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
                s.problems.push_back(info.path + ": left out, the table holds " + std::to_string(kSlotCount)
                                     + " thermometers");
            continue;
        }
        DeviceSlot& slot = s.slots[index];
        // Only the first data interface of a physical device takes a slot,
        // so that the count equals the slots in use, 0 to count - 1.
        if (!slot.parentKey.empty())
            continue;
        error.clear();
        bool accessDenied = false;
        if (OpenInterface(info.path, slot.data, kDataUsagePage, kDataUsage, error, accessDenied)) {
            slot.parentKey = info.parentKey;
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
    if (!record || !SendHeader(*record, reportByte, length, kDirectionWrite))
        return false;
    return WriteOutputReports(*record, buffer, length);
}

bool EMyReadHid(uint8_t* buffer, uint8_t reportByte, int32_t length)
{
    InterfaceRecord* record = CurrentDataInterface();
    if (!record || length < 0 || !SendHeader(*record, reportByte, length, kDirectionRead))
        return false;
    std::vector<uint8_t> report(static_cast<size_t>(length) + 1, 0);
    std::string error;
    if (!record->handle->GetFeatureReport(report.data(), report.size(), error))
        return false;
    std::memcpy(buffer, report.data() + 1, static_cast<size_t>(length));
    return true;
}

bool EMyInitConfig(bool flag)
{
    auto buffer = Command(flag ? 'C' : 'D');
    return EMyWriteHid(buffer.data(), 0, kCommandLength);
}

bool EMyReadEP(uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4, uint8_t* b5)
{
    auto buffer = Command('R');
    const bool sent = EMyWriteHid(buffer.data(), 0, kCommandLength);
    State().sleep(kReadWaitMs);
    const bool read = EMyReadHid(buffer.data(), 0, kCommandLength);
    *b0 = buffer[0];
    *b1 = buffer[1];
    *b2 = buffer[2];
    *b3 = buffer[3];
    *b4 = buffer[4];
    *b5 = buffer[5];
    return sent && read;
}

double EMyReadTemp(bool flag)
{
    auto buffer = Command(flag ? 'T' : 'S');
    if (!EMyWriteHid(buffer.data(), 0, kCommandLength))
        return kNotSent;
    State().sleep(kReadWaitMs);
    if (!EMyReadHid(buffer.data(), 0, kCommandLength))
        return kNotRead;
#if !defined(HIDVARNOK_BUILDING_MODULE)
    // The shared library converts a zero reply like any other (0.0).
    if (buffer[0] == 0 && buffer[1] == 0)
        return kZeroReply;
#endif
    return DecodeTemperature(buffer[0], buffer[1]);
}

bool EMyWriteEP(const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, const uint8_t* p4, const uint8_t* p5)
{
    auto buffer = Command('W');
    buffer[1] = *p1;
    buffer[2] = *p2;
    buffer[3] = *p3;
    buffer[4] = *p4;
    buffer[5] = *p5;
    return EMyWriteHid(buffer.data(), 0, kCommandLength);
}

bool EMyWriteTempText(bool flag)
{
    auto buffer = Command('R');
    if (!EMyWriteHid(buffer.data(), 0, kCommandLength))
        return false;
    State().sleep(kReadWaitMs);
    if (!EMyReadHid(buffer.data(), 0, kCommandLength))
        return false;
    buffer[6] = flag ? '1' : 's';
    return EMyWriteHid(buffer.data(), 0, kCommandLength);
}

}  // extern "C"
