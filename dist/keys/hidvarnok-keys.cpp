// SPDX-License-Identifier: GPL-3.0-or-later
// hidvarnok-keys ini|man TEMPLATE OUTPUT: writes the example Config.ini or a
// man page with every key of the settings table, at build time.
#include "SettingsDocs.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "ini") != 0 && std::strcmp(argv[1], "man") != 0)) {
        std::fprintf(stderr, "usage: hidvarnok-keys ini|man TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "hidvarnok-keys: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        const std::string made = std::strcmp(argv[1], "ini") == 0 ? hidvarnok::ExampleConfig(text)
                                                                   : hidvarnok::ManPageKeys(text);
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out << made;
        out.close();
        if (!out) {
            std::fprintf(stderr, "hidvarnok-keys: cannot write %s\n", argv[3]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hidvarnok-keys: %s: %s\n", argv[2], e.what());
        return 1;
    }
    return 0;
}
