// SPDX-License-Identifier: GPL-3.0-or-later
// Temperature programmes of the simulated thermometers: what a programme
// text means in time, the texts refused with the part named, and the
// readings a programmed thermometer gives on the simulation's own clock.
#include "SimulatedDevices.h"
#include "TemperatureProgramme.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using hidvarnok::ParseSimulationProgrammes;
using hidvarnok::SimulatedThermometer;
using hidvarnok::SimulationProgrammes;
using hidvarnok::TemperatureProgramme;

struct TimeCase {
    const char* items;
    double seconds;
    double celsius;
};

// GoogleTest finds this overload through the namespace of TimeCase and shows its text for a
// failing case, where the struct would otherwise be printed as raw bytes.
void PrintTo(const TimeCase& c, std::ostream* out) { *out << '"' << c.items << "\" at " << c.seconds << " s"; }

class ProgrammeInTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ProgrammeInTime, GivesTheTemperature)
{
    std::string error;
    const std::optional<TemperatureProgramme> programme = TemperatureProgramme::Parse(GetParam().items, error);
    ASSERT_TRUE(programme) << error;
    EXPECT_NEAR(programme->CelsiusAt(GetParam().seconds), GetParam().celsius, 1e-9);
}

// A fridge's excursion, a freezer's defrost cycle, a noisy limit.
const char kExcursion[] = "4 for 10m, to 12 over 2m, 12 for 20m, to 4 over 5m";
// One cycle lasts 6 h + 20 min + 40 min = 7 h, or 25200 s, and ends at the -20 degrees it starts
// with, so the repeat makes no jump.
const char kDefrost[] = "-20 for 6h, to -5 over 20m, to -20 over 40m, repeat";

// In kExcursion the holds and ramps end at 600, 720, 1920 and 2220 s. At 660 s half of the 8
// degree rise is done, 4 + 4 = 8. The last kDefrost case, at 13 h 10 min, lies 6 h 10 min into the
// second cycle and so equals the first cycle's -12.5. A duration without a unit counts in seconds,
// a hold is over at exactly its end (5400 s gives 31), and CelsiusAt leaves the noise out.
INSTANTIATE_TEST_SUITE_P(
    Items, ProgrammeInTime,
    ::testing::Values(TimeCase{"25", 0, 25}, TimeCase{"25", 1e6, 25}, TimeCase{"-3.5", 10, -3.5},
                      TimeCase{kExcursion, 0, 4}, TimeCase{kExcursion, 599.9, 4}, TimeCase{kExcursion, 660, 8},
                      TimeCase{kExcursion, 720, 12}, TimeCase{kExcursion, 1919, 12},
                      TimeCase{kExcursion, 1920 + 150, 8}, TimeCase{kExcursion, 1e6, 4},  // the last one stays
                      TimeCase{kDefrost, 6 * 3600 + 600, -12.5}, TimeCase{kDefrost, 6 * 3600 + 1200, -5},
                      TimeCase{kDefrost, 7 * 3600, -20}, TimeCase{kDefrost, 7 * 3600 + 6 * 3600 + 600, -12.5},
                      TimeCase{"30 for 1.5h, 31", 5399, 30}, TimeCase{"30 for 1.5h, 31", 5400, 31},
                      TimeCase{"10 for 30, 20 for 30s, repeat", 45, 20}, TimeCase{"10 for 30, 20 for 30s, repeat", 65, 10},
                      TimeCase{"30, noise 0.0625", 100, 30}));

struct RefusedCase {
    const char* text;
    const char* named;  // what the error must name
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ProgrammeRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ProgrammeRefused, NamesWhatIsWrong)
{
    std::string error;
    EXPECT_FALSE(ParseSimulationProgrammes(GetParam().text, error));
    EXPECT_NE(error.find(GetParam().named), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ProgrammeRefused,
    ::testing::Values(RefusedCase{"4 for 10m", "expected \"N: items\""}, RefusedCase{"0: 4", "\"0\" is no thermometer"},
                      RefusedCase{"x: 4", "\"x\" is no thermometer"}, RefusedCase{"1: 4; 1: 5", "line 1, \"1: 5\""},
                      RefusedCase{"1: 4\n2: warm", "line 2, \"2: warm\": \"warm\": expected"},
                      RefusedCase{"1: 4,5 for 10 minutes", "\"5 for 10 minutes\""},
                      RefusedCase{"1: to 5 over 1m", "a ramp needs a temperature to start from"},
                      RefusedCase{"1: 4, to 5", "a ramp needs \"over D\""}, RefusedCase{"1: 4, repeat, 5", "follow repeat"},
                      RefusedCase{"1: 200", "-128 to 127.9375"}, RefusedCase{"1: 4, noise -1", "noise takes"},
                      RefusedCase{"1: 4 for -5s", "\"4 for -5s\""}, RefusedCase{"1: noise 1", "no temperature"},
                      RefusedCase{"1: 4,,5", "an empty item"}, RefusedCase{"1: 4,5 for 1,5m", "\"5m\""}));

TEST(ProgrammeText, NamesThermometersAndTheOthers)
{
    std::string error;
    // Newlines and semicolons both end an entry, while blank lines and text after # are skipped.
    // Thermometer 2 has no entry of its own and takes the one under *.
    const std::optional<SimulationProgrammes> programmes =
        ParseSimulationProgrammes("# a fridge, a freezer and the rest\n1: 5 ; 3: -18 # freezer\n\n*: 21\n", error);
    ASSERT_TRUE(programmes) << error;
    ASSERT_NE(programmes->For(1), nullptr);
    EXPECT_EQ(programmes->For(1)->CelsiusAt(0), 5);
    EXPECT_EQ(programmes->For(2)->CelsiusAt(0), 21);
    EXPECT_EQ(programmes->For(3)->CelsiusAt(0), -18);
    // Without a * entry a thermometer that is not named gets a null pointer, which callers of For
    // must check.
    EXPECT_EQ(ParseSimulationProgrammes("1: 5", error)->For(2), nullptr);
}

// ---- Programmed thermometers ------------------------------------------------

class ProgrammedThermometer : public SimulatedDevices {
protected:
    void SetUp() override
    {
        SimulatedDevices::SetUp();
        Sim().SetClock([this] { return now; });
    }
    void TearDown() override
    {
        // The backend outlives the fixture, and the clock from SetUp holds the fixture's this
        // pointer. Left in place it would read a destroyed object.
        Sim().SetClock([] { return 0.0; });
        SimulatedDevices::TearDown();
    }
    static std::shared_ptr<const TemperatureProgramme> Programme(const std::string& items)
    {
        std::string error;
        std::optional<TemperatureProgramme> programme = TemperatureProgramme::Parse(items, error);
        EXPECT_TRUE(programme) << error;
        // A failed EXPECT_TRUE lets the function go on, and ASSERT_TRUE cannot stand in a function
        // that returns a value. The default programme keeps an empty optional from being
        // dereferenced.
        return std::make_shared<const TemperatureProgramme>(programme ? *programme : TemperatureProgramme());
    }
    double now = 0.0;  // the simulation's clock, seconds
};

// An hour of programme in no time: each reading is the programme's value,
// rounded to the firmware's 1/16 degree, and drift does not move it.
TEST_F(ProgrammedThermometer, ReadingsFollowTheProgrammeOnItsClock)
{
    // Steady() switches drift off. It is switched on again here, so that the readings show the
    // programme winning over it.
    ASSERT_EQ(PlugAndSelect({Steady([](SimulatedThermometer& t) {
                  t.drift = true;
                  t.programme = Programme(kExcursion);
              })}),
              1);
    // At 661 s the ramp stands at 4 + 8 * 61 / 120 = 8.0667 degrees, or 129.07 sixteenths, which
    // round to 129 / 16 = 8.0625. At 2210 s it is 12 - 8 * 290 / 300 = 4.2667, or 68.27
    // sixteenths, giving 4.25.
    for (const auto& [seconds, celsius] : std::vector<std::pair<double, double>>{
             {0, 4}, {300, 4}, {630, 6}, {661, 8.0625}, {900, 12}, {1920 + 290, 4.25}, {3600, 4}}) {
        now = seconds;
        EXPECT_DOUBLE_EQ(EMyReadTemp(true), celsius) << "at " << seconds << " s";
    }
}

// Noise of +-A: the readings spread over the whole band and never leave it.
TEST_F(ProgrammedThermometer, NoiseStaysWithinItsAmplitude)
{
    ASSERT_EQ(PlugAndSelect({Steady([](SimulatedThermometer& t) { t.programme = Programme("30, noise 0.25"); })}), 1);
    double lowest = 100, highest = -100;
    for (int second = 0; second < 200; ++second) {
        now = second;
        const double celsius = EMyReadTemp(true);
        lowest = std::min(lowest, celsius);
        highest = std::max(highest, celsius);
    }
    EXPECT_GE(lowest, 29.75);
    EXPECT_LE(highest, 30.25);
    // The 200 readings must also come within one step of 1/16 degree of each end, 29.75 + 0.0625
    // and 30.25 - 0.0625. Noise that stays near the middle would pass the two checks above but not
    // these.
    EXPECT_LE(lowest, 29.8125);
    EXPECT_GE(highest, 30.1875);
}

// The environment gives the programmes, inline or from a file; one that
// cannot be used leaves the thermometers drifting.
TEST_F(ProgrammedThermometer, EnvironmentGivesTheProgrammes)
{
    char path[] = "/tmp/programme-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(path) << "2: -18\n*: 0, to 10 over 10s\n";
    for (const std::string& value : {std::string("2: -18; *: 0, to 10 over 10s"), std::string(path)}) {
        hidvarnok::SimulatedHidBackend backend(3);
        setenv("HIDVARNOK_SIMULATE_PROGRAMME", value.c_str(), 1);
        hidvarnok::ApplySimulationEnvironment(backend);
        // Snapshot counts from 0 and the programme text from 1, so "2:" lands on Snapshot(1) and *
        // covers 0 and 2.
        ASSERT_TRUE(backend.Snapshot(1).programme) << value;
        EXPECT_EQ(backend.Snapshot(1).programme->CelsiusAt(0), -18) << value;
        for (int other : {0, 2}) {
            ASSERT_TRUE(backend.Snapshot(other).programme) << value;
            EXPECT_EQ(backend.Snapshot(other).programme->CelsiusAt(5), 5) << value;
        }
    }
    // With the file gone, the same path serves as the unreadable case of the next loop.
    unlink(path);
    for (const std::string& value : {std::string("2: warm"), std::string(path)}) {
        hidvarnok::SimulatedHidBackend backend(2);
        setenv("HIDVARNOK_SIMULATE_PROGRAMME", value.c_str(), 1);
        ::testing::internal::CaptureStderr();
        hidvarnok::ApplySimulationEnvironment(backend);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("HIDVARNOK_SIMULATE_PROGRAMME: "), std::string::npos) << said;
        EXPECT_NE(said.find(value == path ? "cannot read " + value : "\"warm\""), std::string::npos) << said;
        EXPECT_FALSE(backend.Snapshot(1).programme) << value;
    }
    // The environment belongs to the whole process, so a value left here would reach later tests
    // that apply it.
    unsetenv("HIDVARNOK_SIMULATE_PROGRAMME");
}

}  // namespace
