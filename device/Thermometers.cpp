// SPDX-License-Identifier: LGPL-2.1-or-later
// See Thermometers.h.
#include "Thermometers.h"

#include "HidExchange.h"

#include <algorithm>

namespace hidvarnok {

struct CThermometerLink::Interface {
    InterfaceRecord record;
};

std::vector<ThermometerPlace> FindThermometers(std::vector<std::string>& problems)
{
    std::string error;
    const std::vector<HidInterfaceInfo> interfaces = Backend().Enumerate(error);
    if (!error.empty())
        problems.push_back(error);
    // One place per physical device, in the order its first interface came.
    std::vector<std::string> parents;
    std::vector<ThermometerPlace> places;
    for (const HidInterfaceInfo& info : interfaces) {
        const bool unknown = info.vendorId == 0;
        if (!unknown && (info.vendorId != kThermometerVendorId || info.productId != kThermometerProductId))
            continue;
        const auto at = std::find(parents.begin(), parents.end(), info.parentKey);
        if (at != parents.end()) {
            places[static_cast<size_t>(at - parents.begin())].paths.push_back(info.path);
            continue;
        }
        parents.push_back(info.parentKey);
        places.push_back({info.location, {info.path}});
    }
    return places;
}

CThermometerLink::CThermometerLink() : m_data(std::make_unique<Interface>()) {}
CThermometerLink::~CThermometerLink() = default;

bool CThermometerLink::Open(const ThermometerPlace& place, std::string& error, bool* accessDenied)
{
    Close();
    for (const std::string& path : place.paths) {
        std::string reason;
        bool denied = false;
        if (OpenDataInterface(path, m_data->record, reason, &denied))
            return true;
        if (accessDenied)
            *accessDenied = *accessDenied || denied;
        if (!reason.empty() && error.empty())
            error = reason;
    }
    if (error.empty())
        error = place.location + ": no data interface";
    return false;
}

void CThermometerLink::Close() { CloseInterface(m_data->record, true); }

bool CThermometerLink::IsOpen() const { return m_data->record.open; }

double CThermometerLink::ReadTemp() { return ReadTemperature([this] { return Target(); }, true); }

bool CThermometerLink::ReadRecord(std::array<uint8_t, 6>& record)
{
    return ReadCalibrationRecord([this] { return Target(); }, record);
}

bool CThermometerLink::InitConfig(bool flag) { return hidvarnok::InitConfig([this] { return Target(); }, flag); }

bool CThermometerLink::WriteRecord(const std::array<uint8_t, 5>& parameters)
{
    return WriteCalibrationRecord([this] { return Target(); }, parameters);
}

InterfaceRecord* CThermometerLink::Target() { return IsOpen() ? &m_data->record : nullptr; }

}  // namespace hidvarnok
