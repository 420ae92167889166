// SPDX-License-Identifier: GPL-3.0-or-later
// The hidraw backend on a machine that may have no HID device at all: it
// lists what there is without failing, and its errors name the call, the
// node and the reason.
#include "HidBackend.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

TEST(Hidraw, ListsWhateverThereIs)
{
    auto backend = hidvarnok::MakeHidrawBackend();
    std::string error;
    const auto interfaces = backend->Enumerate(error);
    for (const auto& info : interfaces) {
        EXPECT_EQ(info.path.rfind("/dev/", 0), 0u) << info.path;
        EXPECT_FALSE(info.parentKey.empty()) << info.path;
    }
}

TEST(Hidraw, OpenErrorNamesCallNodeAndReason)
{
    auto backend = hidvarnok::MakeHidrawBackend();
    std::string error;
    int errorNumber = 0;
    EXPECT_EQ(backend->Open("/dev/hidraw-not-there", error, errorNumber), nullptr);
    EXPECT_EQ(error, "open /dev/hidraw-not-there: No such file or directory");
    EXPECT_EQ(errorNumber, ENOENT);
}

TEST(Hidraw, NodeThatIsNoHidrawDeviceFailsItsIoctl)
{
    // /dev/null opens for reading and writing but answers no hidraw ioctl.
    auto backend = hidvarnok::MakeHidrawBackend();
    std::string error;
    int errorNumber = 0;
    auto node = backend->Open("/dev/null", error, errorNumber);
    ASSERT_NE(node, nullptr) << error;
    hidvarnok::HidAttributes attributes;
    EXPECT_FALSE(node->ReadAttributes(attributes, error));
    EXPECT_EQ(error.rfind("ioctl(HIDIOCGRAWINFO) /dev/null: ", 0), 0u) << error;
    uint8_t report[9] = {};
    EXPECT_FALSE(node->GetFeatureReport(report, sizeof report, error));
    EXPECT_EQ(error.rfind("ioctl(HIDIOCGFEATURE) /dev/null: ", 0), 0u) << error;
}

}  // namespace
