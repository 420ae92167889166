// SPDX-License-Identifier: GPL-3.0-or-later
// The shared library libhidvarnok.so as another program uses it: loaded with
// dlopen, its ten operations looked up by name, run against one simulated
// thermometer. Its own 500 ms waits cannot be replaced from outside.
#include "hidvarnok_device.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct ModuleCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

// The loaded module and its operations, looked up once for the process.
class Module {
public:
    Module() : m_handle(dlopen(HIDVARNOK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle) {
            m_error = std::string("dlopen ") + HIDVARNOK_MODULE_PATH + ": " + dlerror();
            return;
        }
        Find(DetectDevice, "EMyDetectDevice");
        Find(CloseDevice, "EMyCloseDevice");
        Find(SetCurrentDev, "EMySetCurrentDev");
        Find(ReadHid, "EMyReadHid");
        Find(WriteHid, "EMyWriteHid");
        Find(ReadEP, "EMyReadEP");
        Find(WriteEP, "EMyWriteEP");
        Find(ReadTemp, "EMyReadTemp");
        Find(InitConfig, "EMyInitConfig");
        Find(WriteTempText, "EMyWriteTempText");
    }
    const std::string& Error() const { return m_error; }

    decltype(&EMyDetectDevice) DetectDevice = nullptr;
    decltype(&EMyCloseDevice) CloseDevice = nullptr;
    decltype(&EMySetCurrentDev) SetCurrentDev = nullptr;
    decltype(&EMyReadHid) ReadHid = nullptr;
    decltype(&EMyWriteHid) WriteHid = nullptr;
    decltype(&EMyReadEP) ReadEP = nullptr;
    decltype(&EMyWriteEP) WriteEP = nullptr;
    decltype(&EMyReadTemp) ReadTemp = nullptr;
    decltype(&EMyInitConfig) InitConfig = nullptr;
    decltype(&EMyWriteTempText) WriteTempText = nullptr;

private:
    template <typename Function>
    void Find(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(m_handle.get(), name));
        if (!function)
            m_error += std::string("dlsym ") + name + ": not exported; ";
    }

    std::unique_ptr<void, ModuleCloser> m_handle;
    std::string m_error;
};

Module& Loaded()
{
    static Module module;
    return module;
}

class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Loaded().Error(), ""); }
    Module& module = Loaded();
};

TEST_F(SharedLibrary, ExportsTheTenOperations) {}

TEST_F(SharedLibrary, DetectsAndReadsATemperature)
{
    ASSERT_EQ(module.DetectDevice(nullptr), 1);
    EXPECT_EQ(module.SetCurrentDev(0), 0);
    const double degrees = module.ReadTemp(true);
    // A fresh simulated thermometer starts at 22 degrees and wanders slowly.
    EXPECT_GE(degrees, 15.0);
    EXPECT_LE(degrees, 35.0);
}

TEST_F(SharedLibrary, WritesTheCalibrationRecordAndReadsItBack)
{
    ASSERT_EQ(module.DetectDevice(nullptr), 1);
    module.SetCurrentDev(0);
    std::array<uint8_t, 6> record{};
    ASSERT_TRUE(module.ReadEP(&record[0], &record[1], &record[2], &record[3], &record[4], &record[5]));
    EXPECT_EQ(record, (std::array<uint8_t, 6>{'R', 'X', 20, 0, 20, 0}));

    const uint8_t p[5] = {record[1], 27, 0, 27, 0};
    ASSERT_TRUE(module.WriteEP(&p[0], &p[1], &p[2], &p[3], &p[4]));
    ASSERT_TRUE(module.ReadEP(&record[0], &record[1], &record[2], &record[3], &record[4], &record[5]));
    EXPECT_EQ(record, (std::array<uint8_t, 6>{'R', 'X', 27, 0, 27, 0}));
}

TEST_F(SharedLibrary, TransfersFailWithoutASelectedDevice)
{
    ASSERT_EQ(module.DetectDevice(nullptr), 1);
    module.SetCurrentDev(-1);
    EXPECT_EQ(module.ReadTemp(true), 888.0);
    EXPECT_FALSE(module.InitConfig(true));
    EXPECT_EQ(module.CloseDevice(), 0);
}

}  // namespace

int main(int argc, char** argv)
{
    // The module picks its backend at first use, after this.
    setenv("HIDVARNOK_SIMULATE", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Run by its own ctest entry with HIDVARNOK_SIMULATE_FAULTS=zero: the shared
// library converts a reply of two zero bytes like any other, to 0.0.
TEST_F(SharedLibrary, ZeroReplyGivesZeroDegrees)
{
    const char* faults = std::getenv("HIDVARNOK_SIMULATE_FAULTS");
    if (!faults || std::string(faults) != "zero")
        GTEST_SKIP() << "needs HIDVARNOK_SIMULATE_FAULTS=zero";
    ASSERT_EQ(module.DetectDevice(nullptr), 1);
    module.SetCurrentDev(0);
    EXPECT_EQ(module.ReadTemp(true), 0.0);
}
