// hidvarnok-probe: lists the thermometers and reads one. What a user runs
// first to check that a thermometer works (and may be read) on this machine.
#include "DeviceLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUdevHint =
    "Install the udev rule (sudo cmake --install build, or copy device/70-hidvarnok.rules to "
    "/etc/udev/rules.d/ and run: sudo udevadm control --reload && sudo udevadm trigger), then plug the "
    "thermometer in again.";

int Usage()
{
    std::fprintf(stderr, "usage: hidvarnok-probe [--device N]   (N from 1, default 1)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int chosen = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc)
            chosen = std::atoi(argv[++i]);
        else
            return Usage();
    }

    const int count = EMyDetectDevice(nullptr);
    for (const std::string& problem : hidvarnok::EnumerationProblems())
        std::fprintf(stderr, "%s\n", problem.c_str());
    if (count < 1) {
        std::fprintf(stderr, "No thermometer found (USB 1130:660c).\n");
        if (!hidvarnok::EnumerationProblems().empty())
            std::fprintf(stderr, "%s\n", kUdevHint);
        return 1;
    }
    std::printf("Found %d thermometer%s:\n", count, count == 1 ? "" : "s");
    for (int i = 0; i < count; ++i)
        std::printf("  HID Device %02d  %s\n", i + 1, hidvarnok::SlotPath(i).c_str());
    if (chosen < 1 || chosen > count) {
        std::fprintf(stderr, "There is no HID Device %02d.\n", chosen);
        return 2;
    }

    EMySetCurrentDev(chosen - 1);
    uint8_t record[6] = {};
    if (EMyReadEP(&record[0], &record[1], &record[2], &record[3], &record[4], &record[5]))
        std::printf("HID Device %02d: calibration record %02x %02x %02x %02x %02x %02x%s\n", chosen, record[0],
                    record[1], record[2], record[3], record[4], record[5],
                    record[1] == 'X' ? "" : " (is not HidVarnok)");
    const double t = EMyReadTemp(true);
    if (t == hidvarnok::kNotSent || t == hidvarnok::kNotRead) {
        std::fprintf(stderr, "HID Device %02d: the thermometer did not answer (%s).\n", chosen,
                     t == hidvarnok::kNotSent ? "command not sent" : "reply not read");
        return 3;
    }
    if (t == hidvarnok::kZeroReply) {
        std::fprintf(stderr, "HID Device %02d: the thermometer answered with an empty reply.\n", chosen);
        return 3;
    }
    std::printf("HID Device %02d: TEMP:%0.2f C\n", chosen, t);
    return 0;
}
