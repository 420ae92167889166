// SPDX-License-Identifier: LGPL-2.1-or-later
// Firmware emulation: output reports are reassembled into a transfer header
// and, for writes, the command that follows; 'T' and 'R' prepare a reply that
// the next feature report returns, 'W' stores the calibration record.
#include "SimulatedHid.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <utility>

namespace hidvarnok {
namespace {

constexpr size_t kHeaderLength = 8;
constexpr size_t kReplyLength = 256;
constexpr int kDataInterface = 0;
constexpr int kOtherCollection = 1;
constexpr int kSecondData = 2;
constexpr size_t kHistoryLimit = 1024;

// Appends to a record of what reached the firmware, dropping its older half
// when full, so that memory stays bounded however long the simulation runs.
template <typename T>
void Record(std::vector<T>& history, T entry)
{
    if (history.size() >= kHistoryLimit)
        history.erase(history.begin(), history.begin() + static_cast<long>(kHistoryLimit / 2));
    history.push_back(std::move(entry));
}

std::vector<uint8_t> DataDescriptor(int outputReportLength)
{
    const int outputBytes = outputReportLength > 1 ? outputReportLength - 1 : 0;
    std::vector<uint8_t> d = {
        0x05, 0x01,        // usage page: generic desktop
        0x09, 0x03,        // usage 3
        0xA1, 0x01,        // collection: application
        0x15, 0x00,        //   logical minimum 0
        0x26, 0xFF, 0x00,  //   logical maximum 255
        0x75, 0x08,        //   report size 8
    };
    if (outputBytes > 0) {
        d.insert(d.end(), {0x96, static_cast<uint8_t>(outputBytes & 0xFF), static_cast<uint8_t>(outputBytes >> 8),
                           0x09, 0x01, 0x91, 0x02});  // report count, usage, output
    }
    d.insert(d.end(), {0x96, 0x00, 0x01,  //   report count 256
                       0x09, 0x01,        //   usage
                       0xB1, 0x02,        //   feature
                       0xC0});            // end collection
    return d;
}

const std::vector<uint8_t> kVendorDescriptor = {
    0x06, 0x00, 0xFF,  // usage page: vendor defined
    0x09, 0x01,        // usage 1
    0xA1, 0x01,        // collection: application
    0x75, 0x08,        //   report size 8
    0x95, 0x08,        //   report count 8
    0x09, 0x01,        //   usage
    0x81, 0x02,        //   input
    0xC0,              // end collection
};

std::string PathOf(int device, int iface)
{
    return "/dev/simulated-hidraw" + std::to_string(device) + "." + std::to_string(iface);
}

bool ParsePath(const std::string& path, int& device, int& iface)
{
    return std::sscanf(path.c_str(), "/dev/simulated-hidraw%d.%d", &device, &iface) == 2;
}

std::string Failure(const std::string& call, const std::string& path, int error)
{
    return call + " " + path + ": " + std::strerror(error);
}

class SimulatedInterface : public HidInterface {
public:
    SimulatedInterface(SimulatedHidBackend& backend, int device, int iface, unsigned generation)
        : m_backend(backend), m_device(device), m_iface(iface), m_generation(generation)
    {
    }
    bool ReadAttributes(HidAttributes& attributes, std::string& error) override
    {
        return m_backend.Attributes(m_device, m_iface, m_generation, attributes, error);
    }
    bool WriteOutputReport(const uint8_t* report, size_t length, size_t& written, std::string& error) override
    {
        return m_backend.Write(m_device, m_iface, m_generation, report, length, written, error);
    }
    bool GetFeatureReport(uint8_t* report, size_t length, std::string& error) override
    {
        return m_backend.GetFeature(m_device, m_iface, m_generation, report, length, error);
    }

private:
    SimulatedHidBackend& m_backend;
    int m_device;
    int m_iface;
    unsigned m_generation;
};

// The programme's temperature at `seconds` with its noise, rounded to the
// firmware's 1/16 degree.
int ProgrammedCode(const TemperatureProgramme& programme, double seconds, uint32_t& random)
{
    double celsius = programme.CelsiusAt(seconds);
    if (programme.Noise() > 0.0) {
        random = random * 1103515245u + 12345u;
        const double unit = static_cast<double>((random >> 8) & 0xFFFF) / 65535.0;  // 0 .. 1
        celsius += programme.Noise() * (2.0 * unit - 1.0);
    }
    const long code = std::lround(celsius * 16.0);
    return static_cast<int>(std::clamp(code, -2048L, 2047L));
}

std::optional<SimulationProgrammes> ProgrammesFromEnvironment(std::string& error)
{
    const char* value = std::getenv("HIDVARNOK_SIMULATE_PROGRAMME");
    if (!value || !*value)
        return SimulationProgrammes{};
    std::string text = value;
    if (text[0] == '/' || text[0] == '.') {
        std::ifstream file(text);
        if (!file) {
            error = "cannot read " + text + ": " + std::strerror(errno);
            return std::nullopt;
        }
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    return ParseSimulationProgrammes(text, error);
}

}  // namespace

struct SimulatedHidBackend::Device {
    SimulatedThermometer state;
    unsigned generation = 1;      // a new one for every plug-in
    std::vector<uint8_t> inbox;   // payload bytes of the transfer being received
    bool awaitingCommand = false;
    size_t commandLength = 0;
    std::array<uint8_t, kReplyLength> reply{};
    uint32_t random = 1;
};

SimulatedHidBackend::SimulatedHidBackend(int count)
{
    const auto start = std::chrono::steady_clock::now();
    m_clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    Reset(count);
}
SimulatedHidBackend::~SimulatedHidBackend() = default;

void SimulatedHidBackend::Reset(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.clear();
    for (int i = 0; i < count; ++i) {
        Device device;
        device.state.temperatureCode = 352 + 16 * (i % 10);  // 22.0, 23.0, ... degrees
        device.state.port = "sim-1." + std::to_string(i + 1);
        device.random = 12345u + static_cast<uint32_t>(i);
        m_devices.push_back(std::move(device));
    }
}

void SimulatedHidBackend::Add(const SimulatedThermometer& thermometer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device device;
    device.state = thermometer;
    m_devices.push_back(std::move(device));
}

int SimulatedHidBackend::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_devices.size());
}

void SimulatedHidBackend::Change(int index, const std::function<void(SimulatedThermometer&)>& change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device& device = m_devices.at(static_cast<size_t>(index));
    const bool wasPresent = device.state.present;
    change(device.state);
    if (wasPresent != device.state.present) {
        ++device.generation;
        device.inbox.clear();
        device.awaitingCommand = false;
    }
}

SimulatedThermometer SimulatedHidBackend::Snapshot(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.at(static_cast<size_t>(index)).state;
}

void SimulatedHidBackend::Swap(int a, int b)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device& first = m_devices.at(static_cast<size_t>(a));
    Device& second = m_devices.at(static_cast<size_t>(b));
    std::swap(first, second);
    // Handles opened before address a place by its generation: a generation
    // newer than both makes them fail from now on.
    const unsigned generation = std::max(first.generation, second.generation) + 1;
    for (Device* device : {&first, &second}) {
        device->generation = generation;
        device->inbox.clear();
        device->awaitingCommand = false;
    }
}

std::vector<HidInterfaceInfo> SimulatedHidBackend::Enumerate(std::string&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FollowUnplugFile();
    std::vector<HidInterfaceInfo> found;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const SimulatedThermometer& t = m_devices[i].state;
        if (!t.present)
            continue;
        const int device = static_cast<int>(i);
        auto add = [&](int iface) {
            const std::string path = PathOf(device, iface);
            found.push_back({path,
                             "simulated-usb-" + std::to_string(device) + "-" + std::to_string(m_devices[i].generation),
                             t.port.empty() ? PathOf(device, kDataInterface) : t.port, t.vendorId, t.productId});
        };
        if (t.otherCollectionFirst)
            add(kOtherCollection);
        add(kDataInterface);
        if (t.secondDataInterface)
            add(kSecondData);
    }
    return found;
}

std::unique_ptr<HidInterface> SimulatedHidBackend::Open(const std::string& path, std::string& error, int& errorNumber)
{
    int device = 0, iface = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!ParsePath(path, device, iface) || device < 0 || static_cast<size_t>(device) >= m_devices.size()
        || !m_devices[static_cast<size_t>(device)].state.present) {
        errorNumber = ENOENT;
        error = Failure("open", path, errorNumber);
        return nullptr;
    }
    const Device& d = m_devices[static_cast<size_t>(device)];
    if (d.state.openFails) {
        errorNumber = EACCES;
        error = Failure("open", path, errorNumber);
        return nullptr;
    }
    return std::make_unique<SimulatedInterface>(*this, device, iface, d.generation);
}

void SimulatedHidBackend::SetClock(std::function<double()> secondsSinceStart)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(secondsSinceStart);
}

void SimulatedHidBackend::SetUnplugFile(std::string path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unplugFile = std::move(path);
}

// Caller holds m_mutex.
void SimulatedHidBackend::FollowUnplugFile()
{
    if (m_unplugFile.empty())
        return;
    struct stat info {};
    const bool unplugged = ::stat(m_unplugFile.c_str(), &info) == 0;
    if (unplugged == m_unpluggedByFile)
        return;
    m_unpluggedByFile = unplugged;
    for (Device& device : m_devices) {
        device.state.present = !unplugged;
        ++device.generation;
        device.inbox.clear();
        device.awaitingCommand = false;
    }
}

bool SimulatedHidBackend::Alive(int device, unsigned generation)
{
    FollowUnplugFile();
    const Device& d = m_devices.at(static_cast<size_t>(device));
    return d.state.present && d.generation == generation;
}

bool SimulatedHidBackend::Attributes(int device, int iface, unsigned generation, HidAttributes& attributes,
                                     std::string& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Alive(device, generation)) {
        error = Failure("ioctl(HIDIOCGRAWINFO)", PathOf(device, iface), ENODEV);
        return false;
    }
    const SimulatedThermometer& t = m_devices[static_cast<size_t>(device)].state;
    attributes.vendorId = t.vendorId;
    attributes.productId = t.productId;
    attributes.reportDescriptor =
        iface == kOtherCollection ? kVendorDescriptor : DataDescriptor(t.outputReportLength);
    return true;
}

bool SimulatedHidBackend::Write(int device, int iface, unsigned generation, const uint8_t* report, size_t length,
                                size_t& written, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    written = 0;
    if (!Alive(device, generation)) {
        error = Failure("write", PathOf(device, iface), ENODEV);
        return false;
    }
    Device& d = m_devices[static_cast<size_t>(device)];
    ++d.state.reportsWritten;
    d.state.lastReport.assign(report, report + length);
    written = length;
    if (length < 2)
        return true;
    d.inbox.insert(d.inbox.end(), report + 1, report + length);

    if (!d.awaitingCommand) {
        if (d.inbox.size() < kHeaderLength)
            return true;
        std::array<uint8_t, 8> header;
        std::copy(d.inbox.begin(), d.inbox.begin() + kHeaderLength, header.begin());
        d.inbox.clear();  // the rest of the report is padding
        if (header[0] != 0x0A || header[1] != 0x0B || header[2] != 0x0C || header[3] != 0x0D)
            return true;  // not a header: the firmware waits for the next one
        Record(d.state.headers, header);
        if (header[6] == 0x02) {
            d.awaitingCommand = true;
            d.commandLength = header[5] == 0 ? kReplyLength : header[5];
        }
        return true;
    }
    if (d.inbox.size() >= d.commandLength) {
        std::vector<uint8_t> command(d.inbox.begin(), d.inbox.begin() + static_cast<long>(d.commandLength));
        d.inbox.clear();
        d.awaitingCommand = false;
        Execute(d, command);
    }
    return true;
}

void SimulatedHidBackend::Execute(Device& d, const std::vector<uint8_t>& command)
{
    Record(d.state.commands, command);
    SimulatedThermometer& t = d.state;
    switch (command[0]) {
    case 'T':
    case 'S': {
        if (t.programme)
            t.temperatureCode = ProgrammedCode(*t.programme, m_clock(), d.random);
        d.reply.fill(0);
        if (!t.zeroReply) {
            const unsigned code = static_cast<unsigned>(t.temperatureCode) & 0xFFF;
            d.reply[0] = static_cast<uint8_t>(code >> 4);
            d.reply[1] = static_cast<uint8_t>((code & 0xF) << 4);
        }
        if (t.drift && !t.programme) {
            // A slow random walk between 15 and 35 degrees.
            d.random = d.random * 1103515245u + 12345u;
            const int step = static_cast<int>((d.random >> 16) % 3) - 1;
            const int next = t.temperatureCode + step;
            if (next >= 240 && next <= 560)
                t.temperatureCode = next;
        }
        break;
    }
    case 'R':
        d.reply.fill(0);
        std::copy(t.record.begin(), t.record.end(), d.reply.begin());
        d.reply[0] = 'R';
        break;
    case 'W':
        std::copy(command.begin() + 1, command.begin() + 6, t.record.begin() + 1);
        break;
    default:  // 'C', 'D' and anything else: nothing the program can see
        break;
    }
}

bool SimulatedHidBackend::GetFeature(int device, int iface, unsigned generation, uint8_t* report, size_t length,
                                     std::string& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Alive(device, generation)) {
        error = Failure("ioctl(HIDIOCGFEATURE)", PathOf(device, iface), ENODEV);
        return false;
    }
    Device& d = m_devices[static_cast<size_t>(device)];
    ++d.state.featureReads;
    if (d.state.failFeatureRead) {
        error = Failure("ioctl(HIDIOCGFEATURE)", PathOf(device, iface), EPIPE);
        return false;
    }
    if (length == 0)
        return true;
    report[0] = 0;
    const size_t payload = std::min(length - 1, kReplyLength);
    std::copy(d.reply.begin(), d.reply.begin() + static_cast<long>(payload), report + 1);
    std::fill(report + 1 + payload, report + length, 0);
    return true;
}

void ApplySimulationEnvironment(SimulatedHidBackend& backend)
{
    std::string error;
    if (const std::optional<SimulationProgrammes> programmes = ProgrammesFromEnvironment(error)) {
        for (int i = 0; i < backend.Count(); ++i) {
            if (const TemperatureProgramme* programme = programmes->For(i + 1))
                backend.Change(i, [programme](SimulatedThermometer& t) {
                    t.programme = std::make_shared<const TemperatureProgramme>(*programme);
                });
        }
    } else {
        std::cerr << "HIDVARNOK_SIMULATE_PROGRAMME: " << error << std::endl;
    }
    if (const char* file = std::getenv("HIDVARNOK_SIMULATE_UNPLUGGED"))
        backend.SetUnplugFile(file);
    const char* faults = std::getenv("HIDVARNOK_SIMULATE_FAULTS");
    std::istringstream list(faults ? faults : "");
    std::string fault;
    while (std::getline(list, fault, ',')) {
        for (int i = 0; i < backend.Count(); ++i)
            backend.Change(i, [&fault](SimulatedThermometer& t) {
                if (fault == "noaccess")
                    t.openFails = true;
                else if (fault == "zero")
                    t.zeroReply = true;
                else if (fault == "identity")
                    t.record[1] = 'Y';
            });
    }
}

}  // namespace hidvarnok
