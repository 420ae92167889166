// hidvarnok-probe: lists the thermometers and reads one. What a user runs
// first to check that a thermometer works (and may be read) on this machine.
#include "Probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    int device = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
            device = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: hidvarnok-probe [--device N]   (N from 1, default 1)\n");
            return 2;
        }
    }
    return hidvarnok::ProbeThermometers(device, stdout, stderr);
}
