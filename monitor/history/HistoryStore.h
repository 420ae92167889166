// SPDX-License-Identifier: GPL-3.0-or-later
// The history store: one SQLite database (WAL) that keeps, per thermometer
// under its lasting name, every reading in 1/16 °C, per-minute and per-day
// summaries (lowest, true mean, highest) and the excursions out of the alarm
// band, each tier for as long as its retention says. One thread writes it
// (the history output's); queries may come from any thread, each on a
// connection of its own. Plain C++ on SQLite and zlib; the README holds the
// schema.
#pragma once

#include "HistoryCodec.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace hidvarnok::history {

constexpr int kSchemaVersion = 1;

// How many days each tier keeps; 0: for ever.
struct Retention {
    int rawDays = 30;
    int minuteDays = 1096;
    int dayDays = 0;
};

// A reading for the store.
struct StoreReading {
    std::string name;      // the thermometer's lasting name
    std::string location;  // its USB port path, when known
    Sample sample;
};

// What the alarm events tell the store of an excursion out of the band.
struct ExcursionChange {
    enum class Kind { Began, Ended, Acknowledged } kind = Kind::Began;
    std::string name;
    std::string location;
    std::int64_t since = 0;            // when the condition began
    std::int64_t when = 0;             // Ended: when it ended; Acknowledged: when
    bool above = false;                // Began: above the band (else below)
    std::optional<double> peakCelsius; // Ended
    std::string by;                    // Acknowledged
};

// One point of an answer, in °C: a reading (count 1, min = mean = max), or
// the summary of a span that starts at `when`.
struct Point {
    std::int64_t when = 0;
    std::int64_t count = 0;
    double min = 0.0;
    double mean = 0.0;
    double max = 0.0;
};

// Hours: each closed day's hourly summaries, for spans of an hour or more.
enum class Tier { Raw, Minutes, Hours, Days };
const char* TierName(Tier tier);

struct Series {
    std::string name;
    std::string location;
    Tier tier = Tier::Raw;
    std::vector<Point> points;
};

struct DaySummary {
    std::string name;
    std::string location;
    std::string date;              // the local date, "2026-10-25"
    std::int64_t start = 0;        // its local midnight, seconds since the epoch
    std::int64_t count = 0;        // readings
    double min = 0.0;
    double mean = 0.0;
    double max = 0.0;
    int minutesOutside = 0;        // minutes of the day inside an excursion
    int excursions = 0;            // excursions that touch the day
};

struct Excursion {
    std::string name;
    std::string location;
    std::int64_t since = 0;
    std::int64_t until = 0;        // 0: still outside
    bool above = false;
    std::optional<double> peakCelsius;
    std::string acknowledgedBy;
};

struct StoreFigures {
    std::int64_t bytes = 0;        // the database with its WAL
    std::int64_t rawRows = 0;
    std::int64_t minuteRows = 0;
    std::int64_t dayRows = 0;
    std::int64_t excursionRows = 0;
};

// The local midnight that begins the day holding t.
std::int64_t LocalDayStart(std::int64_t t);
std::int64_t NextLocalDayStart(std::int64_t dayStart);

class CHistoryStore
{
public:
    struct Opened {
        std::unique_ptr<CHistoryStore> store;  // null: it could not be opened (error says why)
        std::string error;
        // A database that could not be used was moved here, for this reason.
        std::string movedAsideTo;
        std::string movedAsideWhy;
    };
    // Opens (or creates) the database at path. One that is corrupt, of
    // another schema version or not open to this user is moved aside, never
    // emptied; a full disk or a folder that is not there leaves it alone.
    static Opened Open(const std::string& path, Retention retention = {});
    // Opens an existing database to read it beside its writer (WAL lets both
    // go on): never created, changed or moved aside; the queries only.
    static Opened OpenForReading(const std::string& path);
    ~CHistoryStore();
    CHistoryStore(const CHistoryStore&) = delete;
    CHistoryStore& operator=(const CHistoryStore&) = delete;

    const std::string& Path() const { return m_path; }

    // One transaction: the readings (a thermometer's readings that do not
    // come after its last stored one are left out) and the excursions'
    // changes. Then, when an hour or a day has passed by now, the closed
    // hours' readings are packed, the closed days summed, and what outlived
    // its retention deleted. False, with the reason, when nothing was written.
    bool Write(const std::vector<StoreReading>& readings, const std::vector<ExcursionChange>& changes,
               std::int64_t now, std::string& error);
    // Packs, sums and deletes what is due by now (see Write); force: even
    // when no hour has passed since the last time (after an import of the past).
    bool Maintain(std::int64_t now, std::string& error, bool force = false);

    // The store's own settings table (what it has done once).
    std::optional<std::string> Setting(const std::string& key);
    bool SetSetting(const std::string& key, const std::string& value, std::string& error);

    // The readings of one thermometer (name) or all (empty), from..to
    // inclusive, at most maxPoints per thermometer: the readings themselves
    // when they fit, else summaries from the tier that fits (readings,
    // minutes, days), each over an equal span.
    std::vector<Series> Query(const std::string& name, std::int64_t from, std::int64_t to, int maxPoints);
    std::vector<DaySummary> Days(const std::string& name, std::int64_t from, std::int64_t to);
    std::vector<Excursion> Excursions(const std::string& name, std::int64_t from, std::int64_t to);
    StoreFigures Figures();

private:
    struct Thermometer {
        int id = 0;
        std::string name;
        std::string location;
    };
    CHistoryStore(sqlite3* db, std::string path, Retention retention);
    bool Exec(const char* sql, std::string* error = nullptr);
    int ThermometerId(const std::string& name, const std::string& location);
    std::vector<Thermometer> Thermometers(const std::string& name);
    std::int64_t LastStored(int id);
    std::vector<Sample> RawSamples(int id, std::int64_t from, std::int64_t to);
    std::vector<Minute> SummaryRecords(int id, std::int64_t from, std::int64_t to, Tier tier);
    bool PackHours(std::int64_t now);
    bool CloseDays(std::int64_t now);
    bool CloseDay(int id, std::int64_t day);
    bool Expire(std::int64_t now);
    std::pair<int, int> OutsideMinutes(int id, std::int64_t day, std::int64_t next, std::int64_t now);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::string m_path;
    Retention m_retention;
    std::map<std::string, int> m_ids;              // name -> id
    std::map<int, std::int64_t> m_lastStored;      // id -> last reading's time
    std::int64_t m_maintainedHour = 0;
    std::int64_t m_maintainedDay = 0;
};

}  // namespace hidvarnok::history
