// SPDX-License-Identifier: LGPL-2.1-or-later
// See HidExchange.h.
#include "HidExchange.h"

#include "DeviceLibrary.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace hidvarnok {
namespace {

constexpr uint16_t kDataUsagePage = 1;
constexpr uint16_t kDataUsage = 3;
constexpr uint8_t kDirectionRead = 0x01;
constexpr uint8_t kDirectionWrite = 0x02;

SleepFunction& Sleep()
{
    static SleepFunction sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return sleep;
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

}  // namespace

void SetSleepFunction(SleepFunction sleep) { Sleep() = std::move(sleep); }

void WaitForReply() { Sleep()(kReadWaitMs); }

std::array<uint8_t, kCommandLength> CommandBuffer(uint8_t letter)
{
    std::array<uint8_t, kCommandLength> buffer{};
    buffer[0] = letter;
    return buffer;
}

namespace {

bool SendCommand(const InterfaceTarget& target, const std::array<uint8_t, kCommandLength>& buffer)
{
    InterfaceRecord* record = target();
    return record && WriteTransfer(*record, buffer.data(), 0, kCommandLength);
}

}  // namespace

bool InitConfig(const InterfaceTarget& target, bool flag)
{
    return SendCommand(target, CommandBuffer(flag ? 'C' : 'D'));
}

bool WriteCalibrationRecord(const InterfaceTarget& target, const std::array<uint8_t, 5>& parameters)
{
    auto buffer = CommandBuffer('W');
    std::copy(parameters.begin(), parameters.end(), buffer.begin() + 1);
    return SendCommand(target, buffer);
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

bool OpenInterface(const std::string& path, InterfaceRecord& record, uint16_t usagePage, uint16_t usage,
                   std::string& error, bool* accessDenied)
{
    record.path = path;
    int errorNumber = 0;
    std::unique_ptr<HidInterface> handle = Backend().Open(path, error, errorNumber);
    if (!handle) {
        // Only the node's permission bits, which the udev rule sets, refuse
        // with EACCES; EPERM comes from elsewhere (see NodePermissions.h),
        // and its text says what to do instead.
        if (accessDenied)
            *accessDenied = errorNumber == EACCES;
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

bool OpenDataInterface(const std::string& path, InterfaceRecord& record, std::string& error, bool* accessDenied)
{
    return OpenInterface(path, record, kDataUsagePage, kDataUsage, error, accessDenied);
}

bool WriteTransfer(InterfaceRecord& record, const uint8_t* buffer, uint8_t reportByte, int32_t length)
{
    if (!SendHeader(record, reportByte, length, kDirectionWrite))
        return false;
    return WriteOutputReports(record, buffer, length);
}

bool ReadTransfer(InterfaceRecord& record, uint8_t* buffer, uint8_t reportByte, int32_t length)
{
    if (length < 0 || !SendHeader(record, reportByte, length, kDirectionRead))
        return false;
    std::vector<uint8_t> report(static_cast<size_t>(length) + 1, 0);
    std::string error;
    if (!record.handle->GetFeatureReport(report.data(), report.size(), error))
        return false;
    std::memcpy(buffer, report.data() + 1, static_cast<size_t>(length));
    return true;
}

namespace {

bool Write(const InterfaceTarget& target, const std::array<uint8_t, kCommandLength>& buffer)
{
    InterfaceRecord* record = target();
    return record && WriteTransfer(*record, buffer.data(), 0, kCommandLength);
}

bool Read(const InterfaceTarget& target, std::array<uint8_t, kCommandLength>& buffer)
{
    InterfaceRecord* record = target();
    return record && ReadTransfer(*record, buffer.data(), 0, kCommandLength);
}

}  // namespace

double ReadTemperature(const InterfaceTarget& target, bool flag)
{
    auto buffer = CommandBuffer(flag ? 'T' : 'S');
    if (!Write(target, buffer))
        return kNotSent;
    WaitForReply();
    if (!Read(target, buffer))
        return kNotRead;
#if !defined(HIDVARNOK_BUILDING_MODULE)
    // The shared library converts a zero reply like any other (0.0).
    if (buffer[0] == 0 && buffer[1] == 0)
        return kZeroReply;
#endif
    return DecodeTemperature(buffer[0], buffer[1]);
}

bool ReadCalibrationRecord(const InterfaceTarget& target, std::array<uint8_t, 6>& out)
{
    auto buffer = CommandBuffer('R');
    const bool sent = Write(target, buffer);
    WaitForReply();
    const bool read = Read(target, buffer);
    std::copy(buffer.begin(), buffer.begin() + 6, out.begin());
    return sent && read;
}

}  // namespace hidvarnok
