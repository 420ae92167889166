// The lasting name of a thermometer and the folder of its log files.
#include "ThermometerNames.h"

#include <gtest/gtest.h>

namespace {

using hidvarnok::CIniFile;

TEST(ThermometerNames, NameFromThermometersSectionElseTheLocation)
{
    CIniFile ini;
    ini.Parse("[ConfigInfo]\n1-1.3=not here\n[Thermometers]\n1-1.2 = Freezer A \n1-1.4=\n"
              "usb-0000:00:14.0-1/input0=Rack 2\n");
    const struct {
        const char* location;
        const char* name;
    } cases[] = {
        {"1-1.2", "Freezer A"},
        {"1-1.3", "1-1.3"},  // a key of another section
        {"1-1.4", "1-1.4"},  // an empty name
        {"usb-0000:00:14.0-1/input0", "Rack 2"},
        {"/dev/hidraw3", "/dev/hidraw3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hidvarnok::ThermometerName(ini, c.location), c.name) << c.location;
}

TEST(ThermometerNames, FolderStaysOneFolderUnderTheSaveDirectory)
{
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {
        {"Freezer A", "Freezer A"},
        {"1-1.2", "1-1.2"},
        {"/dev/hidraw3", "_dev_hidraw3"},
        {"usb-0000:00:14.0-1/input0", "usb-0000:00:14.0-1_input0"},
        {"..", "_.."},
        {"", "_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hidvarnok::ThermometerFolder(c.name), c.folder) << c.name;
}

}  // namespace
