// SPDX-License-Identifier: GPL-3.0-or-later
// hidvarnok-history's OpenMetrics export against Prometheus's own reader:
// promtool turns it into TSDB blocks, whose samples are the export's, for a
// range of readings and for one whose readings have given way to minutes.
#include "HistoryStore.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

using namespace hidvarnok::history;

// The test builds a store file of 40 days, closes it, then runs the export program on that file
// once per time range, so both processes meet only through the file on disk. Each export is
// counted line by line and handed to promtool, and the sample count promtool lists must equal the
// count of exported lines. The store has to be written, maintained and closed before the first
// export.
constexpr std::int64_t kDay = 86400;

// The command's own exit status is dropped here, so a caller that needs it must have the shell
// print it into the text.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

TEST(HistoryTool, OpenMetricsThatPromtoolTurnsIntoBlocks)
{
    hidvarnok::test::TempDir dir;
    const std::string file = (dir / "history.sqlite").string();
    // Rounded down to a full hour so that steps of 600 s and of 10 s both land on each hour, where
    // a batch is written.
    const std::int64_t now = std::time(nullptr) / 3600 * 3600;
    {
        auto store = CHistoryStore::Open(file, Retention{30, 1096, 0}).store;
        ASSERT_TRUE(store);
        // 40 days, every 10 minutes and every 10 s for the last two, an hour a batch.
        std::string error;
        std::vector<StoreReading> readings;
        for (std::int64_t when = now - 40 * kDay; when < now; when += when < now - 2 * kDay ? 600 : 10) {
            // A quote and a non-ASCII character have to survive as label values. The readings run
            // from -250 to -181 sixteenths, as when % 700 / 10 gives 0 to 69.
            for (const char* name : {"Freezer \"A\"", "Fridge ❄"})
                readings.push_back({name, "1-2", {when, static_cast<std::int32_t>(-250 + when % 700 / 10)}});
            if (when % 3600 == 0) {
                ASSERT_TRUE(store->Write(readings, {}, LocalDayStart(when) + 1, error)) << error;
                readings.clear();
            }
        }
        // The loop stops before now, so the readings after the last full hour are still unwritten:
        // 359 instants for two names, 718 readings.
        ASSERT_TRUE(store->Write(readings, {}, now, error)) << error;
        ASSERT_TRUE(store->Maintain(now, error, true)) << error;
    }
    const struct {
        std::int64_t from;
        const char* families;  // what the export holds
    } ranges[] = {{now - kDay, "readings"}, {now - 39 * kDay, "summaries"}};
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.families);
        const std::string text = (dir / "export.om").string();
        const std::string blocks = (dir / ("blocks-" + std::string(range.families))).string();
        ASSERT_EQ(std::system((std::string(HIDVARNOK_HISTORY_BIN) + " --openmetrics --file " + file + " --from "
                               + std::to_string(range.from) + " --to " + std::to_string(now) + " > " + text)
                                  .c_str()),
                  0);
        std::ifstream in(text);
        std::string line;
        long long samples = 0;
        std::string last;
        bool minimums = false;
        while (std::getline(in, line)) {
            samples += !line.empty() && line[0] != '#';
            minimums = minimums || line.rfind("hidvarnok_temperature_min_celsius{", 0) == 0;
            last = line;
        }
        EXPECT_EQ(last, "# EOF");
        EXPECT_EQ(minimums, std::string(range.families) == "summaries");
        // A day at one reading every 10 s is 8640 per name, 17280 for both, well above this floor.
        EXPECT_GT(samples, 2 * 5000);
        const std::string created = Output(std::string(HIDVARNOK_PROMTOOL_BIN) + " tsdb create-blocks-from openmetrics "
                                           + text + " " + blocks + " 2>&1; echo exit=$?");
        ASSERT_NE(created.find("exit=0"), std::string::npos) << created;
        // Every sample in the blocks, by their NUM SAMPLES column.
        std::istringstream listed(Output(std::string(HIDVARNOK_PROMTOOL_BIN) + " tsdb list " + blocks));
        // The first line holds the column titles and would otherwise be parsed as a block.
        std::getline(listed, line);
        long long stored = 0;
        while (std::getline(listed, line)) {
            std::istringstream fields(line);
            std::string ulid, minTime, maxTime, duration;
            long long count = 0;
            fields >> ulid >> minTime >> maxTime >> duration >> count;
            stored += count;
        }
        EXPECT_EQ(stored, samples);
    }
}

}  // namespace
