// SPDX-License-Identifier: LGPL-2.1-or-later
// hidvarnok-probe: lists the thermometers and reads one. What a user runs
// first to check that a thermometer works (and may be read) on this machine.
#include "Probe.h"
#include "hidvarnok_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Usage(std::FILE* stream, int result)
{
    std::fprintf(stream,
                 "usage: hidvarnok-probe [--device N]   list the thermometers, read number N (from 1, default 1)\n"
                 "       hidvarnok-probe --help | --version\n");
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    int device = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
            device = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            return Usage(stdout, 0);
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("hidvarnok-probe %s\n", HIDVARNOK_VERSION);
            return 0;
        } else {
            return Usage(stderr, 2);
        }
    }
    return hidvarnok::ProbeThermometers(device, stdout, stderr);
}
