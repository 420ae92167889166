// SPDX-License-Identifier: GPL-3.0-or-later
// The probe's account of a thermometer on the bus that no hidraw node stands
// for, read from a sysfs tree laid out as the kernel's.
#include "Probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FakeSysfs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/hidvarnok-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "bus/usb/devices");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // A USB device with the ids, its interface holding a hidraw node or not;
    // linked from bus/usb/devices as the kernel links it.
    void AddDevice(const std::string& name, const std::string& vendor, const std::string& product, bool hidraw)
    {
        const fs::path device = m_root / "devices/pci0000:00/usb1" / name;
        fs::create_directories(device);
        std::ofstream(device / "idVendor") << vendor << "\n";
        std::ofstream(device / "idProduct") << product << "\n";
        if (hidraw)
            fs::create_directories(device / (name + ":1.0/0003:1130:660C.0001/hidraw/hidraw3"));
        fs::create_directory_symlink(device, m_root / "bus/usb/devices" / name);
    }

    fs::path m_root;
};

TEST_F(FakeSysfs, NamesOnlyTheThermometersWithoutANode)
{
    AddDevice("1-1.2", "1130", "660c", false);
    AddDevice("1-1.3", "1130", "660c", true);
    AddDevice("1-1.4", "046d", "c52b", false);
    const std::vector<std::string> lines = hidvarnok::ThermometersWithoutNode(m_root.string());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("USB device 1-1.2 (1130:660c) has no hidraw node", 0), 0u) << lines[0];
}

TEST_F(FakeSysfs, NothingOnTheBusNothingSaid)
{
    EXPECT_TRUE(hidvarnok::ThermometersWithoutNode(m_root.string()).empty());
    EXPECT_TRUE(hidvarnok::ThermometersWithoutNode((m_root / "missing").string()).empty());
}

}  // namespace
