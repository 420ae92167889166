// SPDX-License-Identifier: GPL-3.0-or-later
// See HistoryOutput.h.
#include "HistoryOutput.h"

#include "Config.h"
#include "HistoryFile.h"
#include "HistoryImport.h"
#include "HistoryStore.h"
#include "SettingsTable.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace hidvarnok {
namespace {

using history::CHistoryStore;
using history::ExcursionChange;
using history::StoreReading;

// At most this many readings wait for a store that cannot be written (a day
// of 32 thermometers at 1 Hz is 2.8 million); older ones are dropped, counted.
constexpr std::size_t kMaxWaiting = 3'000'000;

// Stores readings and alarm excursions in the history store from a thread of its own, so that the
// callers never wait for the disk. TakeReading and TakeEvent only append to two queues under
// m_mutex. The worker in Run opens the store, imports the old CSV logs once, and then writes the
// queues out at each commit interval. Entries leave the queues only after a successful write, so a
// failed one is tried again in the next round. Publish rebuilds the status that Status hands out,
// and Finish lets the worker do one last round before joining it.
class CHistoryOutput : public COutput
{
public:
    // The logs to import once: saveDir's, rows without a letter in the unit
    // celsius says.
    CHistoryOutput(std::string file, history::Retention retention, std::string saveDir, bool celsius)
        : m_file(std::move(file)), m_retention(retention), m_saveDir(std::move(saveDir)), m_celsius(celsius)
    {
        // Its metric families from the start, before the store is open.
        m_status.metrics = Metrics();
        // Started last: Run uses the other members, and m_status was set above without the lock.
        m_thread = std::thread([this] { Run(); });
    }
    // A std::thread destroyed while still joinable ends the program, so the worker is joined here
    // even when Stop was not called.
    ~CHistoryOutput() override { Finish(); }

    void TakeReading(const Reading& reading) override
    {
        std::lock_guard lock(m_mutex);
        // At the limit the oldest reading makes room, so a long failure costs the oldest values
        // and memory stays bounded.
        if (m_readings.size() >= kMaxWaiting) {
            m_readings.pop_front();
            ++m_dropped;
        }
        // Temperatures are kept as whole sixteenths of a degree Celsius: 21.5 gives 344, and 21.53
        // gives 344.48, rounded to 344. The worker is not woken; the reading waits for the next
        // interval.
        m_readings.push_back({reading.name, reading.location,
                              {reading.when, static_cast<std::int32_t>(std::lround(reading.celsius * 16.0))}});
    }

    void TakeEvent(const AlarmEvent& event) override
    {
        ExcursionChange change;
        change.name = event.name;
        change.location = event.location;
        // An event without a start time of its own takes the time it was reported as the start.
        change.since = event.since ? event.since : event.when;
        change.when = event.when;
        switch (event.kind) {
        case AlarmEventKind::OutsideBand:
            change.kind = ExcursionChange::Kind::Began;
            change.above = event.above;
            break;
        case AlarmEventKind::InsideBand:
            change.kind = ExcursionChange::Kind::Ended;
            change.peakCelsius = event.peakCelsius;
            break;
        case AlarmEventKind::Acknowledged:
            // An acknowledgement matters here only for a temperature outside its band; for another
            // condition there is no excursion to mark.
            if (event.condition != AlarmEventKind::OutsideBand)
                return;
            change.kind = ExcursionChange::Kind::Acknowledged;
            change.by = event.by;
            break;
        // Other kinds of event are no part of an excursion and leave nothing in the queue.
        default:
            return;
        }
        // Locked only now, as the change is built in a local and the early returns touch nothing
        // shared.
        std::lock_guard lock(m_mutex);
        m_changes.push_back(std::move(change));
    }

    OutputStatus Status() const override
    {
        std::lock_guard lock(m_mutex);
        return m_status;
    }

    std::vector<std::string> Stop(Deadline) override
    {
        // The deadline is not used: the call lasts until the worker has finished its last round.
        Finish();
        std::lock_guard lock(m_mutex);
        // What is still queued after that last round could not be written. m_lastError then holds
        // the reason that the worker published last.
        if (m_readings.empty())
            return {};
        return {"History: " + std::to_string(m_readings.size()) + " readings not stored: " + m_lastError};
    }

private:
    void Finish()
    {
        {
            // Set under the mutex, so that the worker cannot check the flag and fall asleep
            // between the change and the wake-up.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // Stop and the destructor both come through here; the second call finds nothing left to
        // join.
        if (m_thread.joinable())
            m_thread.join();
    }

    void Run()
    {
        pthread_setname_np(pthread_self(), "history");  // for top -H and wear_figures.sh
        std::unique_ptr<CHistoryStore> store;
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Read before the work, not after it, so that a full round follows the stop request.
            // If Stop comes during a commit, this copy is still false, the wait below returns at
            // once, and the next round writes what was queued in between before it returns.
            const bool stopping = m_stopping;
            lock.unlock();
            // A store that did not open is tried again in every round, while the readings wait in
            // the queue.
            if (!store)
                store = OpenStore();
            // A failed import is tried again in the next round and does not hold up the commit
            // below.
            if (store && !m_imported)
                Import(*store);
            if (store)
                Commit(*store);
            lock.lock();
            if (stopping)
                return;
            // Only a stop request ends the wait early; new readings do not, so they are written in
            // batches.
            m_wake.wait_for(lock, kHistoryCommitInterval, [this] { return m_stopping; });
        }
    }

    std::unique_ptr<CHistoryStore> OpenStore()
    {
        CHistoryStore::Opened opened = CHistoryStore::Open(m_file, m_retention);
        std::string state;
        // Kept as the start of either message below, so that the move is reported whether or not a
        // new store could then be opened.
        if (!opened.movedAsideTo.empty())
            state = "History store " + m_file + " could not be used (" + opened.movedAsideWhy + "); moved aside to "
                + opened.movedAsideTo + ". ";
        if (!opened.store) {
            Publish(state + "History store " + m_file + " not open: " + opened.error, opened.error, true);
            return nullptr;
        }
        Publish(state + "History store " + m_file + " open", {}, false);
        // The move is needed: a member of a local struct is not moved by a plain return, and a
        // unique_ptr cannot be copied.
        return std::move(opened.store);
    }

    // The CSV logs, once, before the readings that wait: they come after.
    void Import(CHistoryStore& store)
    {
        history::ImportCounts counts;
        std::string error;
        // The lock ends before Publish is called, because Publish takes the same mutex and a
        // std::mutex must not be locked twice by one thread.
        const auto progress = [this](const history::ImportCounts& now) {
            {
                std::lock_guard lock(m_mutex);
                m_import = now;
            }
            Publish("History: importing the CSV logs: " + std::to_string(now.files) + " of " + std::to_string(now.filesTotal)
                        + " files, " + std::to_string(now.rows) + " rows",
                    {}, false);
        };
        // m_imported is used by the worker alone and needs no lock. Once true, it keeps the import
        // from running again in this process.
        m_imported = history::ImportLogsOnce(store, m_saveDir, m_celsius, kSingleName, std::time(nullptr), progress, counts,
                                             error);
        {
            std::lock_guard lock(m_mutex);
            m_import = counts;
        }
        // When no log files were found, the state keeps its earlier text.
        if (!m_imported)
            Publish("History: the CSV logs not imported: " + error, error, true);
        else if (counts.filesTotal > 0)
            Publish("History: " + history::ImportText(counts), {}, false);
    }

    void Commit(CHistoryStore& store)
    {
        std::vector<StoreReading> readings;
        std::vector<ExcursionChange> changes;
        {
            std::lock_guard lock(m_mutex);
            // Copied, not moved out: after a failed write the queue still holds everything for the
            // next try, and Stop can count what was left.
            readings.assign(m_readings.begin(), m_readings.end());
            changes.assign(m_changes.begin(), m_changes.end());
        }
        std::string error;
        // The slow part runs without the lock, so TakeReading and TakeEvent can go on queuing
        // meanwhile.
        const bool written = store.Write(readings, changes, std::time(nullptr), error);
        {
            std::lock_guard lock(m_mutex);
            if (written) {
                // What came meanwhile stays for the next commit.
                m_readings.erase(m_readings.begin(), m_readings.begin() + static_cast<std::ptrdiff_t>(
                                                         std::min(readings.size(), m_readings.size())));
                // Changes have no limit and are removed nowhere else, so the first changes.size()
                // entries are still exactly those just written.
                m_changes.erase(m_changes.begin(), m_changes.begin() + static_cast<std::ptrdiff_t>(changes.size()));
                m_lastWrite = std::time(nullptr);
            } else {
                ++m_failures;
            }
        }
        // Only the worker touches the figures once it runs, so they are set without the lock. They
        // are refreshed after a failed write too.
        m_figures = store.Figures();
        if (written)
            Publish("History store " + m_file + " written", {}, false);
        else
            Publish("History store " + m_file + " not written: " + error, error, true);
    }

    // Sets the status from the worker and tells the engine's thread.
    void Publish(const std::string& state, const std::string& error, bool failed)
    {
        {
            std::lock_guard lock(m_mutex);
            // A success passes an empty error and so clears the last one.
            m_lastError = error;
            const std::string line = failed ? "History not stored: " + error : std::string();
            // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53.
            QJsonObject json{{"file", QString::fromStdString(m_file)},
                             {"state", failed ? "failing" : "ok"},
                             {"error", QString::fromStdString(error)},
                             {"bytes", static_cast<double>(m_figures.bytes)},
                             {"rawRows", static_cast<double>(m_figures.rawRows)},
                             {"minuteRows", static_cast<double>(m_figures.minuteRows)},
                             {"dayRows", static_cast<double>(m_figures.dayRows)},
                             {"excursions", static_cast<double>(m_figures.excursionRows)},
                             {"lastWrite", static_cast<double>(m_lastWrite)},
                             {"failures", static_cast<double>(m_failures)},
                             {"waiting", static_cast<double>(m_readings.size())},
                             {"dropped", static_cast<double>(m_dropped)}};
            OutputStatus status{line, state, QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString(), Metrics()};
            // Without a change in line, state or JSON no signal goes out. The metrics text is not
            // compared.
            if (status.line == m_status.line && status.state == m_status.state && status.json == m_status.json)
                return;
            m_status = std::move(status);
        }
        // Queued, so that the signal is emitted in the thread this object belongs to and not in
        // the worker. With this as the context, Qt drops the call if the object is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this] { emit statusChanged(); }, Qt::QueuedConnection);
    }

    // Takes no lock itself although it reads m_readings and other shared members: the caller must
    // hold m_mutex, as Publish does. The constructor may call it without the lock because no
    // worker runs yet.
    std::string Metrics() const
    {
        const auto line = [](const std::string& name, std::int64_t value) { return name + " " + std::to_string(value) + "\n"; };
        return "# HELP hidvarnok_history_bytes Size of the history store with its write-ahead log.\n"
               "# TYPE hidvarnok_history_bytes gauge\n"
            + line("hidvarnok_history_bytes", m_figures.bytes)
            + "# HELP hidvarnok_history_rows Rows of each tier of the history store.\n"
              "# TYPE hidvarnok_history_rows gauge\n"
            + line("hidvarnok_history_rows{tier=\"raw\"}", m_figures.rawRows)
            + line("hidvarnok_history_rows{tier=\"minutes\"}", m_figures.minuteRows)
            + line("hidvarnok_history_rows{tier=\"days\"}", m_figures.dayRows)
            + line("hidvarnok_history_rows{tier=\"excursions\"}", m_figures.excursionRows)
            + "# HELP hidvarnok_history_last_write_timestamp_seconds When the store last committed.\n"
              "# TYPE hidvarnok_history_last_write_timestamp_seconds gauge\n"
            + line("hidvarnok_history_last_write_timestamp_seconds", m_lastWrite)
            + "# HELP hidvarnok_history_write_failures_total Commits that failed.\n"
              "# TYPE hidvarnok_history_write_failures_total counter\n"
            + line("hidvarnok_history_write_failures_total", m_failures)
            + "# HELP hidvarnok_history_waiting_readings Readings waiting for the store.\n"
              "# TYPE hidvarnok_history_waiting_readings gauge\n"
            + line("hidvarnok_history_waiting_readings", static_cast<std::int64_t>(m_readings.size()))
            // The import of the CSV logs at the first start with a store; 0
            // at a later start, when there is none to do.
            + "# HELP hidvarnok_history_import_files CSV log files of the import: found, and imported so far.\n"
              "# TYPE hidvarnok_history_import_files gauge\n"
            + line("hidvarnok_history_import_files{state=\"found\"}", m_import.filesTotal)
            + line("hidvarnok_history_import_files{state=\"imported\"}", m_import.files)
            + "# HELP hidvarnok_history_import_rows_total Rows of the CSV logs imported since start.\n"
              "# TYPE hidvarnok_history_import_rows_total counter\n"
            + line("hidvarnok_history_import_rows_total", m_import.rows);
    }

    // The window's first mode logs its one thermometer into the save folder
    // itself, under its slot's name.
    static constexpr const char* kSingleName = "HID Device 01";

    // These four do not change after construction, so the worker reads them without the lock.
    const std::string m_file;
    const history::Retention m_retention;
    const std::string m_saveDir;
    const bool m_celsius;
    // Belongs to the worker, like m_figures; m_mutex does not guard it.
    bool m_imported = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<StoreReading> m_readings;
    std::deque<ExcursionChange> m_changes;
    bool m_stopping = false;
    std::int64_t m_dropped = 0;
    std::int64_t m_failures = 0;
    // In seconds since the epoch; 0 until the first successful commit of this run.
    std::int64_t m_lastWrite = 0;
    std::string m_lastError;
    history::StoreFigures m_figures;
    history::ImportCounts m_import;  // so far
    OutputStatus m_status;
    // Declared last, so that every member the worker uses exists before it starts.
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<COutput> StartHistory(const OutputContext& context, std::string&)
{
    const std::string file = HistoryFile(context.ini);
    // No file means that the history is off: null, with no error. A store that cannot be opened is
    // no start error either; the worker reports it in its status.
    if (file.empty())
        return nullptr;
    history::Retention retention;
    retention.rawDays = SettingNumber(context.ini, "HistoryRawDays");
    retention.minuteDays = SettingNumber(context.ini, "HistoryMinuteDays");
    retention.dayDays = SettingNumber(context.ini, "HistoryDayDays");
    // Only the exact text "C" makes the import read rows without a unit letter as Celsius.
    return std::make_unique<CHistoryOutput>(file, retention, SettingText(context.ini, "SaveFileDirectroy", DefaultSaveDirectory()),
                                            SettingText(context.ini, "Unit") == "C");
}

}  // namespace hidvarnok
