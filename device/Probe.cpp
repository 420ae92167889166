// SPDX-License-Identifier: LGPL-2.1-or-later
// See Probe.h.
#include "Probe.h"

#include "DeviceLibrary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace hidvarnok {
namespace {

std::string UdevHint()
{
    return std::string("The thermometer is there but may not be opened. Install the udev rule ") + InstalledUdevRule()
        + " (the package hid-varnok or sudo cmake --install build put it there) and run: sudo udevadm control --reload"
          " && sudo udevadm trigger, then plug the thermometer in again.";
}

std::string FirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether a directory below dir is a hidraw node's ("hidraw/hidraw3").
bool HoldsHidrawNode(const std::filesystem::path& dir)
{
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("hidraw", 0) == 0 && name.size() > 6 && it->path().parent_path().filename() == "hidraw")
            return true;
    }
    return false;
}

}  // namespace

int ProbeThermometers(int device, std::FILE* out, std::FILE* err)
{
    const int count = EMyDetectDevice(nullptr);
    for (const std::string& problem : EnumerationProblems())
        std::fprintf(err, "%s\n", problem.c_str());
    if (EnumerationAccessDenied())
        std::fprintf(err, "%s\n", UdevHint().c_str());
    if (count < 1) {
        for (const std::string& line : ThermometersWithoutNode())
            std::fprintf(err, "%s\n", line.c_str());
        std::fprintf(err, "No thermometer found (USB 1130:660c).\n%s", NoThermometerSteps().c_str());
        return 1;
    }
    std::fprintf(out, "Found %d thermometer%s:\n", count, count == 1 ? "" : "s");
    for (int i = 0; i < count; ++i)
        std::fprintf(out, "  HID Device %02d  %s  plugged at %s\n", i + 1, SlotPath(i).c_str(),
                     SlotLocation(i).c_str());
    if (device < 1 || device > count) {
        std::fprintf(err, "There is no HID Device %02d.\n", device);
        return 2;
    }

    EMySetCurrentDev(device - 1);
    uint8_t record[6] = {};
    if (EMyReadEP(&record[0], &record[1], &record[2], &record[3], &record[4], &record[5]))
        std::fprintf(out, "HID Device %02d: calibration record %02x %02x %02x %02x %02x %02x%s\n", device, record[0],
                     record[1], record[2], record[3], record[4], record[5],
                     record[1] == 'X' ? "" : " (is not HidVarnok)");
    const double t = EMyReadTemp(true);
    if (t == kNotSent || t == kNotRead) {
        std::fprintf(err, "HID Device %02d: the thermometer did not answer (%s).\n", device,
                     t == kNotSent ? "command not sent" : "reply not read");
        return 3;
    }
    if (t == kZeroReply) {
        std::fprintf(err, "HID Device %02d: the thermometer answered with an empty reply.\n", device);
        return 3;
    }
    std::fprintf(out, "HID Device %02d: TEMP:%0.2f C\n", device, t);
    return 0;
}

const char* InstalledUdevRule()
{
    return HIDVARNOK_UDEV_RULE;
}

std::string NoThermometerSteps()
{
    return std::string("  1. Plug the thermometer in.\n"
                       "  2. lsusb should list it as ID 1130:660c; if not, try another port or cable.\n"
                       "  3. The udev rule ")
        + InstalledUdevRule()
        + " lets the user at the seat open it; after installing it, plug the thermometer in again.\n"
          "  4. Users not at the seat (over ssh, the service) need the group "
        + kThermometerGroup + ": sudo usermod -aG " + kThermometerGroup
        + " USER, then log in again.\n"
          "  5. hidvarnok-probe lists what it finds and says why a thermometer cannot be opened.\n";
}

std::string TroubleshootingHelp(const std::string& program)
{
    return "\nTROUBLESHOOTING\n"
           "No thermometer found:\n"
        + NoThermometerSteps()
        + "A setting seems to be ignored: " + program
        + " --check-config [--config PATH] names every unknown key, value refused, file that cannot be read, name\n"
          "refused and output that would stay off.\n";
}

std::vector<std::string> ThermometersWithoutNode(const std::string& sysfsRoot)
{
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    std::error_code ec;
    for (const fs::directory_entry& device : fs::directory_iterator(fs::path(sysfsRoot) / "bus/usb/devices", ec)) {
        if (FirstLine(device.path() / "idVendor") != "1130" || FirstLine(device.path() / "idProduct") != "660c")
            continue;
        if (!HoldsHidrawNode(fs::canonical(device.path(), ec)))
            lines.push_back("USB device " + device.path().filename().string()
                            + " (1130:660c) has no hidraw node: no HID driver has taken it (see dmesg; the kernel "
                              "needs usbhid and hidraw)");
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace hidvarnok
