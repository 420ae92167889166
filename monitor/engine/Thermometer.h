// SPDX-License-Identifier: GPL-3.0-or-later
// One thermometer's whole cycle: its link and the device thread that alone
// uses it, the reading step with loss and the stale rule, its statistics,
// its calibration, its counters and its log, written on a thread of its own.
// The engine (CAcquisition) owns every thermometer it follows and drives
// them with its timer ticks; what one thermometer waits for (a slow reply,
// a stalled disk) holds up no other and never the event loop.
#pragma once

#include "AcquisitionRules.h"
#include "AlarmEvents.h"
#include "AlarmSettings.h"
#include "AlarmState.h"
#include "DeviceWorker.h"
#include "HistoryRestore.h"
#include "LogWriter.h"
#include "ReadingHistory.h"
#include "ReadingLog.h"
#include "SettingsTable.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hidvarnok { class CThermometerLink; struct ThermometerPlace; }

// The settings every thermometer of an engine shares; the engine owns them.
// The numbers start at the settings table's defaults.
struct CycleSettings {
    bool unitCelsius = true;
    int readInterval = hidvarnok::DefaultNumber("ReadInterval");  // ticks of the reading timer
    int saveInterval = hidvarnok::DefaultNumber("SaveInterval");  // ticks of the save timer
    std::string saveDir;    // the log directory, or the one that holds each thermometer's folder
    int saveItems = hidvarnok::DefaultNumber("SaveItems");  // rows per log file (+1)
    double alarmLower = hidvarnok::DefaultNumber("m_ALower");  // the default alarm band, in the display unit
    double alarmUpper = hidvarnok::DefaultNumber("m_AUpper");
    hidvarnok::AlarmSettings alarms;  // [Alarms]: the rules, each thermometer's own
    // The clock of readings and alarms, seconds since the epoch.
    std::function<std::int64_t()> clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    // The default band in degrees Celsius.
    hidvarnok::BandCelsius Band() const;
    // The rule of the thermometer known by names (lasting name, location,
    // slot name): its own entries over the section's over the defaults; its
    // own band when it sets a limit, else the default band.
    hidvarnok::AlarmRule RuleFor(const std::vector<std::string>& names) const;
};

// The list name of a slot: "HID Device 01" for slot 0.
QString SlotName(int slot);

class CThermometer : public QObject
{
    Q_OBJECT
public:
    // location: where it is plugged, empty while it is whichever the device
    // list chooses. folder: the thermometer's own folder under the save
    // directory, empty for the save directory itself. lastingName: the name
    // that tells it apart for long (service lines, metrics label, MQTT,
    // reports); empty when it is known by its slot name alone.
    CThermometer(int id, const CycleSettings& settings, std::string location, QString lastingName,
                 std::string folder, QObject* parent = nullptr);
    ~CThermometer() override;

    int Id() const { return m_id; }
    const std::string& Location() const { return m_location; }
    // "HID Device 01" for slot 0: its place in the latest listing.
    QString SlotName() const;
    int Slot() const { return m_slot; }
    void SetSlot(int slot) { m_slot = slot; }
    const QString& LastingName() const { return m_lastingName; }
    // The name its outputs use: the lasting name, else the slot name.
    QString Name() const;
    // "Freezer A: " before a line about a thermometer under its lasting
    // name; empty for the chosen one, which needs no name.
    QString NamePrefix() const;
    // The names its alarm rules may be under: lasting name, location, slot name.
    std::vector<std::string> RuleNames() const;
    // Its alarm rule in force and its own band, in degrees Celsius.
    hidvarnok::AlarmRule AlarmRule() const { return m_settings.RuleFor(RuleNames()); }
    hidvarnok::BandCelsius Band() const { return AlarmRule().band; }
    // [Alarms] gives it limits of its own.
    bool HasOwnBand() const;

    // Takes over a link that detection opened at place, in list slot slot:
    // the thermometer is present again and its statistics restart with the
    // next reading. then runs once its calibration has been read.
    void Attach(std::shared_ptr<hidvarnok::CThermometerLink> link, const std::string& location, int slot,
                std::function<void()> then);
    // Opens place on this thermometer's own link instead, telling it to
    // send its configuration (a choice in the device list).
    void Retarget(const hidvarnok::ThermometerPlace& place, int slot, std::function<void()> then);
    bool Present() const { return m_present; }

    // The tick rules of the reading and save timers. A step still running
    // leaves the reading due, so the next tick tries again.
    void OnReadingTick();
    void OnSaveTick();

    // Converts the current value and the statistics to the new unit, when
    // readings exist; the unit itself is the engine's setting.
    void ConvertTo(bool celsius);

    enum class CalibrationResult { Written, Failed, OutOfRange };
    // Writes an offset in tenths of a degree (-10.0 to +9.9) into the
    // thermometer.
    void WriteCalibration(int tenths, std::function<void(CalibrationResult)> done);

    // Its alarms: the tracker's state, and the engine's clock passing (holds
    // that end while no reading comes, reminders, a silence that ends).
    const hidvarnok::CAlarmTracker& Alarms() const { return m_alarms; }
    int MinutesOutside24h() const { return m_alarms.MinutesOutside24h(m_settings.clock()); }
    void AlarmTick();
    // False when nothing fires (acknowledge) or the time is gone (silence).
    bool Acknowledge(const std::string& by);
    bool Silence(std::int64_t until, const std::string& by);
    // After a restart: what was acknowledged and silenced before, and the
    // spells outside of the last 24 hours.
    void CarryAlarmState(const hidvarnok::SavedAlarms& saved);

    // At the end: asks the log writer for its last try.
    void BeginFinishLog() { m_logWriter.BeginFinish(); }
    hidvarnok::CLogWriter::Leftover FinishLog(std::chrono::milliseconds wait,
                                              std::chrono::steady_clock::time_point deadline)
    {
        return m_logWriter.Finish(wait, deadline);
    }

    // The figures, in the display unit with the calibration added.
    bool NoReading() const { return m_noReading; }
    double CurTemp() const { return m_curTemp; }
    hidvarnok::Statistics Statistics() const { return m_statistics; }
    double Calibration() const { return m_calibration; }
    // Three reading steps in a row ended without a temperature: the last
    // value no longer stands for the present, and no log row, report or
    // metric takes it.
    bool ReadingStale() const { return m_freshness.Stale(); }
    // The current value, when it is one: present, read since found, not stale.
    std::optional<double> CurrentReading() const;
    qint64 LastReadingTime() const { return m_lastReadingTime; }
    long long ReadingsTaken() const { return m_readingsTaken; }
    // Its valid readings of the last 24 hours, in degrees Celsius.
    const hidvarnok::CReadingHistory& History() const { return m_history; }
    // Once, when it is first followed: rebuilds the history of the 24 hours
    // before now from its log, reading the files on reader's thread; the
    // readings taken meanwhile follow on. historyRestored() tells the end.
    void RestoreHistory(CDeviceWorker& reader);
    bool HistoryRestoring() const { return m_historyRestoring; }
    // What the rebuild took and skipped, once it ended.
    const std::optional<hidvarnok::RestoreCounts>& HistoryRestored() const { return m_historyRestored; }
    long long LogRowsWritten() const { return m_logRowsWritten; }
    long long LogRowsFailed() const { return m_logRowsFailed; }
    int ReadTick() const { return m_readTick; }
    bool Busy() const { return m_busy; }
    // A device exchange is outstanding, or a saved row not yet reported.
    bool DeviceBusy() const { return m_pendingJobs > 0; }
    bool LogBusy() const { return m_logRowsReported < m_logRowsAdded; }
    // The log's file and row numbering (its directory is set at each save).
    hidvarnok::CReadingLog& Log() { return m_log; }
    std::string LogDir() const;

signals:
    // A valid reading, and the alarm events.
    void reading(const hidvarnok::Reading& reading);
    void alarmEvent(const hidvarnok::AlarmEvent& event);
    void statisticsChanged();
    void lost();
    void readingStaleChanged(bool stale);
    void logSaved(bool ok, const QString& error);
    void deviceMessage(const QString& text);  // "is not HidVarnok"
    void historyRestored();

private:
    template <typename Result>
    void Post(std::function<Result()> job, std::function<void(Result)> done);
    void ReadConfig(std::function<void()> then);
    void Found(int slot, std::function<void()> then);
    // The device's reply to a read: a reading, no temperature, or the loss.
    void TakeReading(double celsius);
    void Lose();
    void ForgetReadingAge();
    void Tell(std::vector<hidvarnok::AlarmEvent> events);
    hidvarnok::Reading MakeReading(double celsius) const;
    void Save();
    void LogWritten(const hidvarnok::CLogWriter::Report& report);

    const int m_id;
    const CycleSettings& m_settings;
    const QString m_lastingName;
    const std::string m_folder;
    std::string m_location;
    int m_slot = 0;
    bool m_present = false;

    int m_readTick = 0;
    int m_saveTick = 1;
    bool m_busy = false;
    bool m_noReading = true;
    double m_curTemp = 0.0;
    hidvarnok::Statistics m_statistics;
    double m_calibration = 0.0;
    hidvarnok::CalibrationRecord m_devConfig{};
    hidvarnok::ReadingFreshness m_freshness;
    hidvarnok::CAlarmTracker m_alarms;
    qint64 m_lastReadingTime = 0;
    long long m_readingsTaken = 0;
    hidvarnok::CReadingHistory m_history;
    bool m_historyRestoring = false;
    std::optional<hidvarnok::RestoreCounts> m_historyRestored;
    long long m_logRowsWritten = 0;
    long long m_logRowsFailed = 0;
    long long m_logRowsAdded = 0;
    long long m_logRowsReported = 0;
    int m_pendingJobs = 0;
    hidvarnok::CReadingLog m_log;
    hidvarnok::CLogWriter m_logWriter;  // its reports come back to this thread
    std::shared_ptr<hidvarnok::CThermometerLink> m_link;  // used on m_worker's thread only
    CDeviceWorker m_worker;  // last: joined before the rest goes
};
