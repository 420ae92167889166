// See Probe.h.
#include "Probe.h"

#include "DeviceLibrary.h"

#include <string>

namespace hidvarnok {
namespace {

constexpr const char* kUdevHint =
    "The thermometer is there but may not be opened. Install the udev rule (the package hid-varnok, sudo cmake "
    "--install build, or copy dist/70-hidvarnok.rules to /etc/udev/rules.d/ and run: sudo udevadm control --reload && sudo udevadm "
    "trigger), then plug the thermometer in again.";

}  // namespace

int ProbeThermometers(int device, std::FILE* out, std::FILE* err)
{
    const int count = EMyDetectDevice(nullptr);
    for (const std::string& problem : EnumerationProblems())
        std::fprintf(err, "%s\n", problem.c_str());
    if (EnumerationAccessDenied())
        std::fprintf(err, "%s\n", kUdevHint);
    if (count < 1) {
        std::fprintf(err, "No thermometer found (USB 1130:660c).\n");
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

}  // namespace hidvarnok
