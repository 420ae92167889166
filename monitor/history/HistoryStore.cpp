// SPDX-License-Identifier: GPL-3.0-or-later
// See HistoryStore.h.
#include "HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace hidvarnok::history {
namespace {

// Keeps readings in SQLite in layers that grow coarser with age. Write adds plain chunks of
// readings and the changes of excursions in one transaction, then calls Maintain, which joins the
// chunks of ended hours into deflated blocks, sums ended local days into minutes, hours and days,
// and deletes what is past its retention. The queries pick a layer by the width of a point and
// fill the days not summed yet from the readings. The public calls on an open store share one
// connection and take m_mutex; the helpers below them expect it to be held.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// Runs at each Open, so every statement has to accept tables that exist. Without a rowid the rows
// lie in the order of their primary key: raw by time first, which puts new chunks near the end,
// the summaries by thermometer first. min, sum and max are in sixteenths, while peak is in °C;
// until stays NULL while an excursion lasts.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS thermometers(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, location TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS raw(
  start INTEGER NOT NULL, thermometer INTEGER NOT NULL, count INTEGER NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY(start, thermometer)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS minutes(
  day INTEGER NOT NULL, thermometer INTEGER NOT NULL, count INTEGER NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY(thermometer, day)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS days(
  thermometer INTEGER NOT NULL, day INTEGER NOT NULL, date TEXT NOT NULL, count INTEGER NOT NULL,
  min INTEGER NOT NULL, sum INTEGER NOT NULL, max INTEGER NOT NULL,
  minutes_outside INTEGER NOT NULL, excursions INTEGER NOT NULL,
  PRIMARY KEY(thermometer, day)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS hours(
  thermometer INTEGER NOT NULL, day INTEGER NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY(thermometer, day)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS excursions(
  thermometer INTEGER NOT NULL, since INTEGER NOT NULL, until INTEGER, above INTEGER NOT NULL,
  peak REAL, acknowledged_by TEXT, PRIMARY KEY(thermometer, since)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

double Celsius(double sixteenths)
{
    return sixteenths / 16.0;
}

// A prepared statement that finalizes itself.
class CStatement
{
public:
    // When the SQL does not prepare, m_statement stays null, and Step() turns that into
    // SQLITE_ERROR.
    CStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~CStatement() { sqlite3_finalize(m_statement); }
    // Two copies would finalize the same statement.
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    CStatement& Bind(int at, std::int64_t value)
    {
        sqlite3_bind_int64(m_statement, at, value);
        return *this;
    }
    // SQLITE_TRANSIENT has SQLite take its own copy, so a temporary such as LocalDate(day) may be
    // bound and be gone before the statement runs.
    CStatement& Bind(int at, const std::string& value)
    {
        sqlite3_bind_text(m_statement, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    CStatement& BindBlob(int at, const std::string& value)
    {
        sqlite3_bind_blob(m_statement, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    CStatement& BindNull(int at)
    {
        sqlite3_bind_null(m_statement, at);
        return *this;
    }
    CStatement& Bind(int at, double value)
    {
        sqlite3_bind_double(m_statement, at, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    // For statements that give no rows: a row counts as failure here just as an error does.
    bool Run() { return Step() == SQLITE_DONE; }
    // Needed before a statement is bound and run again. Resetting alone would keep the old values,
    // so they are cleared as well.
    void Reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    // SQLite reads NULL as 0, so a column where the two differ has to be asked with IsNull first.
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    double Real(int column) const { return sqlite3_column_double(m_statement, column); }
    bool IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    std::string Text(int column) const
    {
        const auto* text = sqlite3_column_text(m_statement, column);
        return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    }
    std::string Blob(int column) const
    {
        const void* blob = sqlite3_column_blob(m_statement, column);
        // Packed data holds zero bytes, a plain block even begins with one, so the length comes
        // from SQLite and not from a terminator.
        return blob ? std::string(static_cast<const char*>(blob), static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                    : std::string();
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

std::string LocalDate(std::int64_t t)
{
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&time, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

// Has no blanks, colons or slashes, as it becomes part of a file name.
std::string UtcStamp(std::int64_t t)
{
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Minutes from readings in time order.
void AddToMinutes(const Sample& sample, std::vector<Minute>& minutes)
{
    // Rounds down to the minute, before 1970 too: 125 gives 120, and -1 gives -60, because the
    // remainder is brought into 0 to 59 first.
    const std::int64_t start = sample.when - ((sample.when % 60) + 60) % 60;
    if (minutes.empty() || minutes.back().start != start)
        minutes.push_back({start, 0, sample.sixteenths, 0, sample.sixteenths});
    Minute& minute = minutes.back();
    ++minute.count;
    minute.min = std::min(minute.min, sample.sixteenths);
    minute.max = std::max(minute.max, sample.sixteenths);
    minute.sum += sample.sixteenths;
}

// Records (readings as one-count records, minutes, days) summed into
// buckets of `span` seconds from `from`; a span of 1 keeps each record.
std::vector<Point> Bucketed(const std::vector<Minute>& records, std::int64_t from, std::int64_t span)
{
    std::vector<Point> points;
    // No record falls into this bucket, so the first one opens a new bucket; the flush before it
    // finds a count of 0 and adds nothing.
    std::int64_t bucket = std::numeric_limits<std::int64_t>::min();
    Minute sum;
    // The sums stay whole sixteenths up to this point; the mean is divided once, from the exact
    // sum, so buckets of unequal records are weighted by their readings.
    const auto flush = [&] {
        if (sum.count > 0)
            points.push_back({sum.start, sum.count, Celsius(sum.min), Celsius(static_cast<double>(sum.sum) / sum.count),
                              Celsius(sum.max)});
    };
    for (const Minute& record : records) {
        // With from 1000 and a span of 300, a record at 1650 falls into bucket 650 / 300 = 2. A
        // day's record that begins less than a span before from still goes to bucket 0, as the
        // division cuts towards zero.
        const std::int64_t at = span > 1 ? (record.start - from) / span : record.start;
        if (at != bucket) {
            flush();
            bucket = at;
            // The point takes the time of its first record, not the bucket's edge.
            sum = record;
            continue;
        }
        sum.count += record.count;
        sum.sum += record.sum;
        sum.min = std::min(sum.min, record.min);
        sum.max = std::max(sum.max, record.max);
    }
    flush();
    return points;
}

// Why an existing file cannot be used as this store; empty: it can.
std::string Unusable(sqlite3* db)
{
    CStatement version(db, "PRAGMA user_version");
    const int step = version.Step();
    if (step == SQLITE_NOTADB || step == SQLITE_CORRUPT)
        return "corrupt";
    if (step == SQLITE_IOERR || step == SQLITE_FULL || step == SQLITE_BUSY || step == SQLITE_LOCKED)
        return {};  // a fault of the disk or of another program, not of the file: left alone
    if (step == SQLITE_CANTOPEN || step == SQLITE_READONLY || step == SQLITE_PERM || step == SQLITE_AUTH)
        return "permission";
    if (step != SQLITE_ROW)
        return "corrupt";
    const std::int64_t found = version.Int(0);
    CStatement tables(db, "SELECT count(*) FROM sqlite_master");
    if (tables.Step() != SQLITE_ROW)
        return "corrupt";
    // Version 0 with no tables is an empty file, which Open may fill. Version 0 with tables is a
    // database of some other kind and is not touched.
    if (found != kSchemaVersion && !(found == 0 && tables.Int(0) == 0))
        return "version " + std::to_string(found);
    // A healthy file answers with the single row "ok"; otherwise the first row describes a defect.
    CStatement check(db, "PRAGMA quick_check");
    if (check.Step() != SQLITE_ROW || check.Text(0) != "ok")
        return "corrupt";
    return {};
}

// SQLite hands out a connection even when opening fails, and it has to be closed too. The caller's
// pointer becomes null so that it is not used again.
void Close(sqlite3*& db)
{
    sqlite3_close_v2(db);
    db = nullptr;
}

}  // namespace

const char* TierName(Tier tier)
{
    switch (tier) {
    case Tier::Raw: return "raw";
    case Tier::Minutes: return "minutes";
    case Tier::Hours: return "hours";
    case Tier::Days: return "days";
    }
    return "raw";
}

// mktime turns the midnight back into an instant. On a day when the clocks change, midnight can
// have another offset than t, and tm_isdst = -1 makes mktime find it instead of keeping that of t.
std::int64_t LocalDayStart(std::int64_t t)
{
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&time, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

std::int64_t NextLocalDayStart(std::int64_t dayStart)
{
    // 27 hours on is 04:00 of the next day after a day of 23 hours, 03:00 after one of 24 and
    // 02:00 after one of 25. A plain 24 hours would end at 23:00 of the same long day, and the
    // loops over days would stand still.
    return LocalDayStart(dayStart + kDay + 3 * kHour);
}

CHistoryStore::Opened CHistoryStore::Open(const std::string& path, Retention retention)
{
    Opened opened;
    sqlite3* db = nullptr;
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    // SQLite may open a write-protected file for reading although writing was asked for, so the
    // rights are tested before it is opened.
    if (existed && ::access(path.c_str(), R_OK | W_OK) != 0)
        opened.movedAsideWhy = "permission";
    if (opened.movedAsideWhy.empty()) {
        const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
        if (rc != SQLITE_OK) {
            // The text belongs to the connection, so it is copied before Close.
            opened.error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            Close(db);
            // Where there was no file there is nothing to move aside, and a second try would fail
            // the same way.
            if (!existed)
                return opened;
            opened.movedAsideWhy = rc == SQLITE_CANTOPEN || rc == SQLITE_PERM ? "permission" : "corrupt";
        } else if (existed) {
            opened.movedAsideWhy = Unusable(db);
            if (!opened.movedAsideWhy.empty())
                Close(db);
        }
    }
    if (!opened.movedAsideWhy.empty()) {
        // "version 3" becomes "version-3", which gives a name such as path.version-3-<stamp>.
        std::string word = opened.movedAsideWhy;
        std::replace(word.begin(), word.end(), ' ', '-');
        opened.movedAsideTo = path + "." + word + "-" + UtcStamp(std::time(nullptr));
        std::error_code failed;
        std::filesystem::rename(path, opened.movedAsideTo, failed);
        if (failed) {
            opened.error = "cannot move the unusable database (" + opened.movedAsideWhy + ") aside: " + failed.message();
            // movedAsideTo names a file only when the move took place.
            opened.movedAsideTo.clear();
            return opened;
        }
        // The log and its index belong to the file that moved. Left in place, they would lie
        // beside the new database under its own name. Often they do not exist, so an error here is
        // ignored.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::error_code ignored;
            std::filesystem::rename(path + suffix, opened.movedAsideTo + suffix, ignored);
        }
        const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
        if (rc != SQLITE_OK) {
            opened.error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            Close(db);
            return opened;
        }
    }
    // From here the store owns the connection: the returns below close it through the destructor.
    std::unique_ptr<CHistoryStore> store(new CHistoryStore(db, path, retention));
    std::string error;
    // FULL: a commit is on the disk when it returns, so a power cut loses at
    // most the readings of the batch not yet committed.
    // Small pages: a commit rewrites the few pages its rows touch, and
    // every byte of them is a byte written to the device.
    // The wait for a lock first: a reader beside it (the window's) may hold
    // one while the journal mode changes or the schema is made.
    // A checkpoint every 10,000 pages of log rather than 1,000: the commits
    // rewrite the same last pages of each table, which a checkpoint then
    // copies into the database once for many commits (a fifth fewer bytes
    // at 32 thermometers); after one, the log file is cut back to 16 MiB
    // (an import's large commits aside). Temporary files in memory: a
    // statement's journal spilled to a file of its own in the temporary
    // folder at every commit once the store held weeks of readings (3 MB
    // an hour at 32 thermometers, more than the log itself).
    if (!store->Exec("PRAGMA busy_timeout=2000", &error) || !store->Exec("PRAGMA page_size=1024", &error)
        || !store->Exec("PRAGMA journal_mode=WAL", &error) || !store->Exec("PRAGMA synchronous=FULL", &error)
        || !store->Exec("PRAGMA wal_autocheckpoint=10000", &error) || !store->Exec("PRAGMA journal_size_limit=16777216", &error)
        || !store->Exec("PRAGMA temp_store=MEMORY", &error) || !store->Exec(kSchema, &error)
        || !store->Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), &error)) {
        opened.error = error;
        return opened;
    }
    opened.store = std::move(store);
    return opened;
}

// Changes nothing on disk: a file that is missing or of another version is reported and is neither
// created, moved nor converted.
CHistoryStore::Opened CHistoryStore::OpenForReading(const std::string& path)
{
    Opened opened;
    sqlite3* db = nullptr;
    if (const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        rc != SQLITE_OK) {
        opened.error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        Close(db);
        return opened;
    }
    // Set before the first query, which may already meet the writer's lock.
    sqlite3_busy_timeout(db, 2000);
    CStatement version(db, "PRAGMA user_version");
    if (version.Step() != SQLITE_ROW || version.Int(0) != kSchemaVersion) {
        opened.error = "not a history store of this version";
        // The statement above is still alive here. sqlite3_close_v2 allows that and frees the
        // connection when the last statement is finalized.
        Close(db);
        return opened;
    }
    opened.store.reset(new CHistoryStore(db, path, {}));
    return opened;
}

CHistoryStore::CHistoryStore(sqlite3* db, std::string path, Retention retention)
    : m_db(db), m_path(std::move(path)), m_retention(retention)
{
}

CHistoryStore::~CHistoryStore()
{
    sqlite3_close_v2(m_db);
}

// error may be null, as for a ROLLBACK, whose own failure must not replace the message of what
// went wrong before it. The message is SQLite's memory and is freed here.
bool CHistoryStore::Exec(const char* sql, std::string* error)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? message : sqlite3_errmsg(m_db);
    sqlite3_free(message);
    return false;
}

// The ids are remembered, so the upsert runs on the first use of a name and not for each reading.
// An empty location leaves the stored one alone. 0 means that no id could be had.
int CHistoryStore::ThermometerId(const std::string& name, const std::string& location)
{
    const auto known = m_ids.find(name);
    if (known != m_ids.end())
        return known->second;
    CStatement insert(m_db, "INSERT INTO thermometers(name, location) VALUES(?, ?) "
                            "ON CONFLICT(name) DO UPDATE SET location = excluded.location WHERE excluded.location != ''");
    insert.Bind(1, name).Bind(2, location).Run();
    CStatement select(m_db, "SELECT id FROM thermometers WHERE name = ?");
    select.Bind(1, name);
    if (select.Step() != SQLITE_ROW)
        return 0;
    return m_ids[name] = static_cast<int>(select.Int(0));
}

// An empty name asks for all thermometers, in the order of their ids.
std::vector<CHistoryStore::Thermometer> CHistoryStore::Thermometers(const std::string& name)
{
    CStatement select(m_db, name.empty() ? "SELECT id, name, location FROM thermometers ORDER BY id"
                                         : "SELECT id, name, location FROM thermometers WHERE name = ?");
    if (!name.empty())
        select.Bind(1, name);
    std::vector<Thermometer> found;
    while (select.Step() == SQLITE_ROW)
        found.push_back({static_cast<int>(select.Int(0)), select.Text(1), select.Text(2)});
    return found;
}

// The chunks of a thermometer do not overlap, so the one with the latest start also holds its last
// reading. With nothing stored the answer is the lowest possible time, which lets every later
// reading in. The result is remembered, and Write keeps it up to date.
std::int64_t CHistoryStore::LastStored(int id)
{
    const auto known = m_lastStored.find(id);
    if (known != m_lastStored.end())
        return known->second;
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    CStatement select(m_db, "SELECT start, data FROM raw WHERE thermometer = ? ORDER BY start DESC LIMIT 1");
    select.Bind(1, std::int64_t{id});
    if (select.Step() == SQLITE_ROW) {
        std::vector<Sample> samples;
        if (UnpackSamples(select.Blob(1), select.Int(0), samples) && !samples.empty())
            last = samples.back().when;
    }
    return m_lastStored[id] = last;
}

bool CHistoryStore::Write(const std::vector<StoreReading>& readings, const std::vector<ExcursionChange>& changes,
                          std::int64_t now, std::string& error)
{
    {
        std::lock_guard lock(m_mutex);
        // IMMEDIATE takes the write lock now, so a wait for another program happens here and not
        // in the middle of the inserts.
        if (!Exec("BEGIN IMMEDIATE", &error))
            return false;
        // LastStored and the loop over the chunks change the member while the transaction is open;
        // this copy undoes that when it is rolled back.
        const auto lastStored = m_lastStored;
        // Each thermometer's new readings, in the order they came, a chunk
        // for each hour they fall in: the queries find a reading in the
        // rows that start at most an hour before it (an import writes days
        // at once).
        std::map<int, std::vector<std::vector<Sample>>> chunks;
        std::map<int, std::int64_t> last;
        for (const StoreReading& reading : readings) {
            const int id = ThermometerId(reading.name, reading.location);
            if (id == 0)
                continue;
            // On a thermometer's first reading in this call the limit comes from the store; after
            // that it moves along with the readings of the batch.
            const auto [before, first] = last.try_emplace(id, 0);
            if (first)
                before->second = LastStored(id);
            // Times have to rise strictly within a thermometer. A reading at or before the last
            // one is left out without an error, so a batch may be given again after it was stored.
            if (reading.sample.when <= before->second)
                continue;
            std::vector<std::vector<Sample>>& hours = chunks[id];
            // Compares whole hours since the epoch: 7199 / 3600 is 1 and 7200 / 3600 is 2, so a
            // chunk ends before the hour does. PackHours groups by the same hours.
            if (hours.empty() || hours.back().front().when / kHour != reading.sample.when / kHour)
                hours.emplace_back();
            hours.back().push_back(reading.sample);
            before->second = reading.sample.when;
        }
        bool written = true;
        CStatement insert(m_db, "INSERT INTO raw(start, thermometer, count, data) VALUES(?, ?, ?, ?)");
        for (const auto& [id, hours] : chunks) {
            for (const std::vector<Sample>& chunk : hours) {
                insert.Bind(1, chunk.front().when).Bind(2, std::int64_t{id}).Bind(3, static_cast<std::int64_t>(chunk.size()));
                // Left plain, since a few readings gain little from deflate and the whole hour is
                // packed again by PackHours.
                insert.BindBlob(4, PackSamples(chunk, chunk.front().when, false));
                // After the first failure the rest is skipped, and the transaction is rolled back
                // below.
                written = written && insert.Run();
                insert.Reset();
            }
            m_lastStored[id] = hours.back().back().when;
        }
        // A beginning told twice, with the same since, keeps the row that is there and whatever
        // was added to it.
        CStatement begin(m_db, "INSERT OR IGNORE INTO excursions(thermometer, since, above) VALUES(?, ?, ?)");
        // Ends what is open for the thermometer. When nothing is, no row changes and the statement
        // still succeeds.
        CStatement end(m_db, "UPDATE excursions SET until = ?, peak = ? WHERE thermometer = ? AND until IS NULL");
        // Goes to the thermometer's newest excursion, whether it lasts or has ended.
        CStatement acknowledge(m_db, "UPDATE excursions SET acknowledged_by = ? WHERE thermometer = ? AND since = "
                                     "(SELECT max(since) FROM excursions WHERE thermometer = ?)");
        for (const ExcursionChange& change : changes) {
            const std::int64_t id = ThermometerId(change.name, change.location);
            switch (change.kind) {
            case ExcursionChange::Kind::Began:
                written = written && begin.Bind(1, id).Bind(2, change.since).Bind(3, std::int64_t{change.above}).Run();
                begin.Reset();
                break;
            case ExcursionChange::Kind::Ended:
                end.Bind(1, change.when);
                if (change.peakCelsius)
                    end.Bind(2, *change.peakCelsius);
                else
                    end.BindNull(2);
                written = written && end.Bind(3, id).Run();
                end.Reset();
                break;
            case ExcursionChange::Kind::Acknowledged:
                written = written && acknowledge.Bind(1, change.by).Bind(2, id).Bind(3, id).Run();
                acknowledge.Reset();
                break;
            }
        }
        if (!written || !Exec("COMMIT", &error)) {
            // Read before the ROLLBACK, which would replace it.
            if (!written)
                error = sqlite3_errmsg(m_db);
            Exec("ROLLBACK");
            m_lastStored = lastStored;
            // An id given to a new thermometer in this transaction is gone with it, so all of them
            // are looked up again.
            m_ids.clear();
            return false;
        }
    }
    // The lock was released with the block above, because Maintain takes it itself and the mutex
    // is not taken twice. The readings are committed by now: false from here tells of the upkeep
    // alone.
    return Maintain(now, error);
}

bool CHistoryStore::Maintain(std::int64_t now, std::string& error, bool force)
{
    std::lock_guard lock(m_mutex);
    // Rounds down to the full hour: 7265 gives 7200.
    const std::int64_t hour = now - now % kHour;
    const std::int64_t day = LocalDayStart(now);
    // There is new work only when an hour or a local day has ended, so the many calls in between,
    // one for each Write, cost next to nothing.
    if (hour == m_maintainedHour && day == m_maintainedDay && !force)
        return true;
    // Makes the comparison below see a new day, so that CloseDays and Expire run as well.
    if (force)
        m_maintainedDay = 0;
    if (!Exec("BEGIN IMMEDIATE", &error))
        return false;
    // The order matters: days are summed from the readings before Expire deletes old ones. Both
    // run once a day, PackHours once an hour.
    const bool done = PackHours(now) && (day == m_maintainedDay || (CloseDays(now) && Expire(now)));
    if (!done || !Exec("COMMIT", &error)) {
        error = sqlite3_errmsg(m_db);
        Exec("ROLLBACK");
        m_ids.clear();
        return false;
    }
    // Noted only after the commit, so a failed upkeep is tried again at the next call.
    m_maintainedHour = hour;
    m_maintainedDay = day;
    return true;
}

std::optional<std::string> CHistoryStore::Setting(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    CStatement select(m_db, "SELECT value FROM settings WHERE key = ?");
    select.Bind(1, key);
    // A key that was never set and a read that failed both give an empty answer.
    if (select.Step() != SQLITE_ROW)
        return std::nullopt;
    return select.Text(0);
}

bool CHistoryStore::SetSetting(const std::string& key, const std::string& value, std::string& error)
{
    std::lock_guard lock(m_mutex);
    CStatement insert(m_db, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)");
    if (insert.Bind(1, key).Bind(2, value).Run())
        return true;
    error = sqlite3_errmsg(m_db);
    return false;
}

std::vector<Sample> CHistoryStore::RawSamples(int id, std::int64_t from, std::int64_t to)
{
    // A block holds at most an hour from its start.
    CStatement select(m_db, "SELECT start, data FROM raw WHERE thermometer = ? AND start >= ? AND start <= ? ORDER BY start");
    // Reaches back an hour for the block that began before from and runs into the range. With from
    // 7300 a block that starts at 3700 is read, and the loop below drops what is outside. Both
    // ends of the range count.
    select.Bind(1, std::int64_t{id}).Bind(2, from - kHour).Bind(3, to);
    std::vector<Sample> all;
    while (select.Step() == SQLITE_ROW)
        UnpackSamples(select.Blob(1), select.Int(0), all);
    std::vector<Sample> inRange;
    inRange.reserve(all.size());
    for (const Sample& sample : all)
        if (sample.when >= from && sample.when <= to)
            inRange.push_back(sample);
    return inRange;
}

bool CHistoryStore::PackHours(std::int64_t now)
{
    // The chunks of each hour that has ended become one deflated block.
    const std::int64_t hour = now - now % kHour;
    // Picks hours that still have several chunks, or a single one whose first byte says it is
    // plain. An hour already packed is one deflated row and is not picked again, while one that
    // received another chunk is.
    CStatement select(m_db, "SELECT thermometer, start / 3600 * 3600 AS hour, count(*) FROM raw WHERE start < ? "
                            "GROUP BY thermometer, hour HAVING count(*) > 1 OR min(substr(data, 1, 1)) = x'00'");
    select.Bind(1, hour);
    // The list is complete before the rows are touched, since the loop below deletes and inserts
    // in the table that this query reads.
    std::vector<std::pair<int, std::int64_t>> due;
    while (select.Step() == SQLITE_ROW)
        due.emplace_back(static_cast<int>(select.Int(0)), select.Int(1));
    CStatement remove(m_db, "DELETE FROM raw WHERE thermometer = ? AND start >= ? AND start < ?");
    CStatement insert(m_db, "INSERT INTO raw(start, thermometer, count, data) VALUES(?, ?, ?, ?)");
    for (const auto& [id, start] : due) {
        std::vector<Sample> samples;
        CStatement chunks(m_db, "SELECT start, data FROM raw WHERE thermometer = ? AND start >= ? AND start < ? ORDER BY start");
        chunks.Bind(1, std::int64_t{id}).Bind(2, start).Bind(3, start + kHour);
        while (chunks.Step() == SQLITE_ROW)
            UnpackSamples(chunks.Blob(1), chunks.Int(0), samples);
        if (samples.empty())
            continue;
        if (!remove.Bind(1, std::int64_t{id}).Bind(2, start).Bind(3, start + kHour).Run())
            return false;
        remove.Reset();
        // The block starts at its first reading, not at the full hour. It stays inside the hour,
        // and its start is also the base that unpacking needs.
        insert.Bind(1, samples.front().when).Bind(2, std::int64_t{id}).Bind(3, static_cast<std::int64_t>(samples.size()));
        insert.BindBlob(4, PackSamples(samples, samples.front().when, true));
        if (!insert.Run())
            return false;
        insert.Reset();
    }
    return true;
}

bool CHistoryStore::CloseDays(std::int64_t now)
{
    const std::int64_t today = LocalDayStart(now);
    for (const Thermometer& thermometer : Thermometers({})) {
        CStatement last(m_db, "SELECT max(day) FROM minutes WHERE thermometer = ?");
        last.Bind(1, std::int64_t{thermometer.id});
        std::int64_t from = 0;
        // Goes on after the last day that was summed. A thermometer without one keeps from at 0
        // and begins with its oldest readings.
        if (last.Step() == SQLITE_ROW && !last.IsNull(0))
            from = NextLocalDayStart(last.Int(0));
        CStatement first(m_db, "SELECT min(start) FROM raw WHERE thermometer = ? AND start >= ?");
        // An hour's margin, because local midnight need not fall on a full hour of UTC: a block
        // may begin before from and hold readings after it.
        first.Bind(1, std::int64_t{thermometer.id}).Bind(2, from - kHour);
        if (first.Step() != SQLITE_ROW || first.IsNull(0))
            continue;
        // The maximum keeps that margin from summing a day a second time. Today is left out
        // because it still grows.
        for (std::int64_t day = std::max(from, LocalDayStart(first.Int(0))); day < today; day = NextLocalDayStart(day))
            if (!CloseDay(thermometer.id, day))
                return false;
    }
    return true;
}

// Clips each excursion to the day and counts it on every day it touches. One from 400 seconds
// before the day's end into the next day adds 400 seconds here, (400 + 30) / 60 = 7 minutes,
// rounded over the sum and not for each. now stands in as the end of one that still lasts.
std::pair<int, int> CHistoryStore::OutsideMinutes(int id, std::int64_t day, std::int64_t next, std::int64_t now)
{
    CStatement select(m_db, "SELECT since, coalesce(until, ?) FROM excursions WHERE thermometer = ? AND since < ? "
                            "AND (until IS NULL OR until > ?)");
    select.Bind(1, now).Bind(2, std::int64_t{id}).Bind(3, next).Bind(4, day);
    std::int64_t seconds = 0;
    int count = 0;
    while (select.Step() == SQLITE_ROW) {
        seconds += std::max<std::int64_t>(0, std::min(select.Int(1), next) - std::max(select.Int(0), day));
        ++count;
    }
    return {static_cast<int>((seconds + 30) / 60), count};
}

bool CHistoryStore::CloseDay(int id, std::int64_t day)
{
    const std::int64_t next = NextLocalDayStart(day);
    std::vector<Minute> minutes;
    // RawSamples includes its end, so the first second of the next day is kept out.
    for (const Sample& sample : RawSamples(id, day, next - 1))
        AddToMinutes(sample, minutes);
    // A day without readings gets no row and is no failure.
    if (minutes.empty())
        return true;
    CStatement insert(m_db, "INSERT OR REPLACE INTO minutes(day, thermometer, count, data) VALUES(?, ?, ?, ?)");
    insert.Bind(1, day).Bind(2, std::int64_t{id}).Bind(3, static_cast<std::int64_t>(minutes.size()));
    if (!insert.BindBlob(4, PackMinutes(minutes, day)).Run())
        return false;
    // The total starts as a copy of the first minute, so the loop begins with the second; that way
    // min and max need no starting value.
    Minute total = minutes.front();
    for (auto minute = minutes.begin() + 1; minute != minutes.end(); ++minute) {
        total.count += minute->count;
        total.sum += minute->sum;
        total.min = std::min(total.min, minute->min);
        total.max = std::max(total.max, minute->max);
    }
    std::vector<Minute> hours;
    for (const Minute& minute : minutes) {
        // Hours are counted from the local midnight: a minute 7260 seconds into the day belongs to
        // the hour at 7200. A day when the clocks change simply has 23 or 25 of them.
        const std::int64_t hour = day + (minute.start - day) / kHour * kHour;
        if (hours.empty() || hours.back().start != hour) {
            hours.push_back(minute);
            hours.back().start = hour;
            continue;
        }
        Minute& sum = hours.back();
        sum.count += minute.count;
        sum.sum += minute.sum;
        sum.min = std::min(sum.min, minute.min);
        sum.max = std::max(sum.max, minute.max);
    }
    // An excursion that still lasts counts up to the end of this day.
    const auto [outside, excursions] = OutsideMinutes(id, day, next, next);
    CStatement hourly(m_db, "INSERT OR REPLACE INTO hours(thermometer, day, data) VALUES(?, ?, ?)");
    if (!hourly.Bind(1, std::int64_t{id}).Bind(2, day).BindBlob(3, PackMinutes(hours, day)).Run())
        return false;
    CStatement summary(m_db, "INSERT OR REPLACE INTO days(thermometer, day, date, count, min, sum, max, minutes_outside, "
                             "excursions) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    summary.Bind(1, std::int64_t{id}).Bind(2, day).Bind(3, LocalDate(day)).Bind(4, std::int64_t{total.count});
    summary.Bind(5, std::int64_t{total.min}).Bind(6, total.sum).Bind(7, std::int64_t{total.max});
    return summary.Bind(8, std::int64_t{outside}).Bind(9, std::int64_t{excursions}).Run();
}

bool CHistoryStore::Expire(std::int64_t now)
{
    // Only days already summed lose their readings or minutes.
    CStatement raw(m_db, "DELETE FROM raw WHERE start < ?");
    // The limit is a local midnight, so days go as a whole: with rawDays 7, readings from before
    // the midnight of seven days ago are deleted.
    if (!raw.Bind(1, LocalDayStart(now - std::int64_t{m_retention.rawDays} * kDay)).Run())
        return false;
    CStatement minutes(m_db, "DELETE FROM minutes WHERE day < ?");
    if (!minutes.Bind(1, LocalDayStart(now - std::int64_t{m_retention.minuteDays} * kDay)).Run())
        return false;
    // Zero or less keeps the days and hours for good, and the excursions with them.
    if (m_retention.dayDays <= 0)
        return true;
    const std::int64_t oldest = LocalDayStart(now - std::int64_t{m_retention.dayDays} * kDay);
    CStatement days(m_db, "DELETE FROM days WHERE day < ?");
    CStatement hours(m_db, "DELETE FROM hours WHERE day < ?");
    // One that has not ended stays, however long ago it began.
    CStatement excursions(m_db, "DELETE FROM excursions WHERE until IS NOT NULL AND until < ?");
    return days.Bind(1, oldest).Run() && hours.Bind(1, oldest).Run() && excursions.Bind(1, oldest).Run();
}

std::vector<Minute> CHistoryStore::SummaryRecords(int id, std::int64_t from, std::int64_t to, Tier tier)
{
    // The closed days from their tier, the rest (today, a day not summed
    // yet) from the readings.
    std::vector<Minute> records;
    std::vector<std::pair<std::int64_t, std::int64_t>> covered;
    // The rows are keyed by the start of their day, so the search begins there and not at from,
    // which would miss the day it falls in.
    const std::int64_t firstDay = LocalDayStart(from);
    if (tier == Tier::Days) {
        CStatement select(m_db, "SELECT day, count, min, sum, max FROM days WHERE thermometer = ? AND day >= ? AND day <= ? "
                                "ORDER BY day");
        select.Bind(1, std::int64_t{id}).Bind(2, firstDay).Bind(3, to);
        while (select.Step() == SQLITE_ROW) {
            const std::int64_t day = select.Int(0);
            records.push_back({day, static_cast<std::int32_t>(select.Int(1)), static_cast<std::int32_t>(select.Int(2)),
                               select.Int(3), static_cast<std::int32_t>(select.Int(4))});
            covered.emplace_back(day, NextLocalDayStart(day));
        }
    } else {
        CStatement select(m_db, tier == Tier::Hours
                                    ? "SELECT day, data FROM hours WHERE thermometer = ? AND day >= ? AND day <= ? ORDER BY day"
                                    : "SELECT day, data FROM minutes WHERE thermometer = ? AND day >= ? AND day <= ? ORDER BY day");
        select.Bind(1, std::int64_t{id}).Bind(2, firstDay).Bind(3, to);
        while (select.Step() == SQLITE_ROW) {
            const std::int64_t day = select.Int(0);
            const std::size_t before = records.size();
            UnpackMinutes(select.Blob(1), day, records);
            // A row holds its whole day, so the records outside the range are removed, but only
            // among those just added. A day's own record cannot be cut and stays whole.
            records.erase(std::remove_if(records.begin() + static_cast<std::ptrdiff_t>(before), records.end(),
                                         [&](const Minute& m) { return m.start < from || m.start > to; }),
                          records.end());
            covered.emplace_back(day, NextLocalDayStart(day));
        }
    }
    // Readings take over where the last summed day ends, or at from when there is none, so no time
    // is counted from both.
    const std::int64_t rawFrom = covered.empty() ? from : std::max(from, covered.back().second);
    if (rawFrom <= to) {
        for (const Sample& sample : RawSamples(id, rawFrom, to))
            records.push_back({sample.when, 1, sample.sixteenths, sample.sixteenths, sample.sixteenths});
    }
    return records;
}

std::vector<Series> CHistoryStore::Query(const std::string& name, std::int64_t from, std::int64_t to, int maxPoints)
{
    std::lock_guard lock(m_mutex);
    std::vector<Series> answer;
    if (to < from || maxPoints < 1)
        return answer;
    // The seconds from from to to, both included, divided by maxPoints and rounded up. A day with
    // 1000 points gives (86400 + 1000) / 1000 = 87 seconds a point.
    const std::int64_t span = std::max<std::int64_t>(1, (to - from + maxPoints) / maxPoints);
    for (const Thermometer& thermometer : Thermometers(name)) {
        Series series{thermometer.name, thermometer.location, Tier::Raw, {}};
        // Readings answer only where they are still kept: each one when
        // they fit, summaries of a few seconds when those fit.
        CStatement kept(m_db, "SELECT min(start), (SELECT coalesce(sum(count), 0) FROM raw WHERE thermometer = ?1 "
                              "AND start >= ?2 AND start <= ?3) FROM raw WHERE thermometer = ?1");
        kept.Bind(1, std::int64_t{thermometer.id}).Bind(2, from - kHour).Bind(3, to);
        // False when the thermometer has no readings, or when the range begins before the oldest
        // that are kept; the summaries then answer the whole range.
        const bool rawKept = kept.Step() == SQLITE_ROW && !kept.IsNull(0) && from >= kept.Int(0);
        // The count includes blocks that began up to an hour before from, so it may be too high
        // but not too low.
        const bool fits = rawKept && kept.Int(1) <= maxPoints;
        if (fits || (rawKept && span < 60)) {
            std::vector<Minute> records;
            for (const Sample& sample : RawSamples(thermometer.id, from, to))
                records.push_back({sample.when, 1, sample.sixteenths, sample.sixteenths, sample.sixteenths});
            // Counted again on the readings really in the range: a span of 1 keeps each of them,
            // otherwise they are summed.
            series.points = Bucketed(records, from, static_cast<std::int64_t>(records.size()) <= maxPoints ? 1 : span);
        } else {
            // Takes the coarsest tier whose records are no longer than a point: 87 seconds use
            // minutes, two hours use hours, and a day or more uses days.
            series.tier = span < kHour ? Tier::Minutes : span < kDay ? Tier::Hours : Tier::Days;
            series.points = Bucketed(SummaryRecords(thermometer.id, from, to, series.tier), from, span);
        }
        answer.push_back(std::move(series));
    }
    return answer;
}

// Takes the summed days from their table and works out the rest from the readings, so that today
// appears as well, with its figures so far.
std::vector<DaySummary> CHistoryStore::Days(const std::string& name, std::int64_t from, std::int64_t to)
{
    std::lock_guard lock(m_mutex);
    std::vector<DaySummary> answer;
    const std::int64_t now = std::time(nullptr);
    for (const Thermometer& thermometer : Thermometers(name)) {
        CStatement select(m_db, "SELECT day, date, count, min, sum, max, minutes_outside, excursions FROM days "
                                "WHERE thermometer = ? AND day >= ? AND day <= ? ORDER BY day");
        select.Bind(1, std::int64_t{thermometer.id}).Bind(2, LocalDayStart(from)).Bind(3, to);
        std::int64_t next = LocalDayStart(from);
        while (select.Step() == SQLITE_ROW) {
            const double count = static_cast<double>(select.Int(2));
            answer.push_back({thermometer.name, thermometer.location, select.Text(1), select.Int(0), select.Int(2),
                              Celsius(static_cast<double>(select.Int(3))), Celsius(static_cast<double>(select.Int(4)) / count),
                              Celsius(static_cast<double>(select.Int(5))), static_cast<int>(select.Int(6)),
                              static_cast<int>(select.Int(7))});
            // The second loop starts after the last summed day, so no day is given twice.
            next = NextLocalDayStart(select.Int(0));
        }
        // The days not summed yet, from their readings.
        for (std::int64_t day = next; day <= to && day <= now; day = NextLocalDayStart(day)) {
            const std::int64_t end = NextLocalDayStart(day);
            const std::vector<Sample> samples = RawSamples(thermometer.id, day, end - 1);
            if (samples.empty())
                continue;
            DaySummary summary{thermometer.name, thermometer.location, LocalDate(day), day, 0, 0, 0, 0, 0, 0};
            std::int32_t low = samples.front().sixteenths;
            std::int32_t high = low;
            std::int64_t sum = 0;
            for (const Sample& sample : samples) {
                low = std::min(low, sample.sixteenths);
                high = std::max(high, sample.sixteenths);
                sum += sample.sixteenths;
            }
            summary.count = static_cast<std::int64_t>(samples.size());
            summary.min = Celsius(low);
            summary.mean = Celsius(static_cast<double>(sum) / static_cast<double>(summary.count));
            summary.max = Celsius(high);
            // An excursion that still lasts counts up to now today, and to midnight on a day that
            // is over.
            std::tie(summary.minutesOutside, summary.excursions) = OutsideMinutes(thermometer.id, day, end, std::min(end, now));
            answer.push_back(summary);
        }
    }
    return answer;
}

// Finds excursions that touch the range, not just those that begin in it. In the answer an end of
// 0 means that it still lasts.
std::vector<Excursion> CHistoryStore::Excursions(const std::string& name, std::int64_t from, std::int64_t to)
{
    std::lock_guard lock(m_mutex);
    std::vector<Excursion> answer;
    for (const Thermometer& thermometer : Thermometers(name)) {
        CStatement select(m_db, "SELECT since, coalesce(until, 0), above, peak, coalesce(acknowledged_by, '') FROM excursions "
                                "WHERE thermometer = ? AND since <= ? AND (until IS NULL OR until >= ?) ORDER BY since");
        select.Bind(1, std::int64_t{thermometer.id}).Bind(2, to).Bind(3, from);
        while (select.Step() == SQLITE_ROW) {
            Excursion excursion{thermometer.name, thermometer.location, select.Int(0), select.Int(1), select.Int(2) != 0,
                                std::nullopt, select.Text(4)};
            // A NULL peak stays empty; read as a number it would become 0 °C.
            if (!select.IsNull(3))
                excursion.peakCelsius = select.Real(3);
            answer.push_back(excursion);
        }
    }
    return answer;
}

StoreFigures CHistoryStore::Figures()
{
    std::lock_guard lock(m_mutex);
    StoreFigures figures;
    // Commits stay in the log until a checkpoint copies them into the database, so the log counts
    // towards the size. A file that does not exist adds nothing.
    for (const char* suffix : {"", "-wal"}) {
        struct stat info {};
        if (::stat((m_path + suffix).c_str(), &info) == 0)
            figures.bytes += info.st_size;
    }
    // A count that cannot be read is given as 0.
    const auto count = [this](const char* sql) {
        CStatement select(m_db, sql);
        return select.Step() == SQLITE_ROW ? select.Int(0) : 0;
    };
    figures.rawRows = count("SELECT count(*) FROM raw");
    figures.minuteRows = count("SELECT count(*) FROM minutes");
    figures.dayRows = count("SELECT count(*) FROM days");
    figures.excursionRows = count("SELECT count(*) FROM excursions");
    return figures;
}

}  // namespace hidvarnok::history
