// SPDX-License-Identifier: GPL-3.0-or-later
// The engine: the thermometers it follows and the four numbered timers that
// drive them. It follows either the one chosen in the device list (known by
// its slot name "HID Device 01", logging into the save directory itself) or
// every thermometer plugged in (each under its lasting name, logging into a
// folder of its own); one thermometer is simply the case of one. Each
// thermometer writes its own CSV log. The engine hands out every valid
// reading once (`reading`, in degrees Celsius) and every alarm event
// (`alarmEvent`); the outputs take them through the list that starts them
// (outputs/), and the window's views take the rest of its signals, which
// carry a thermometer's id and values, never display text. It includes no
// output.
#pragma once

#include "AlarmEvents.h"
#include "AlarmState.h"
#include "LogWriter.h"
#include "Thermometer.h"
#include "ThermometerNames.h"
#include "TimerSet.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace hidvarnok { struct Config; struct ThermometerPlace; }

// Timer ids and periods.
constexpr int kReadingTimer = 888;
constexpr int kSaveTimer = 999;
constexpr int kEmailTimer = 1000;
constexpr int kDetectionTimer = 1010;
constexpr int kSecondTimerPeriod = 1000;
constexpr int kEmailTimerPeriod = 60000;

class CAcquisition : public QObject
{
    Q_OBJECT
public:
    // Starts with the settings' defaults (hidvarnok::Config), following the
    // chosen thermometer.
    explicit CAcquisition(QObject* parent = nullptr);
    ~CAcquisition() override;

    // Before Start: follow every thermometer, named by names.
    void FollowAll(const hidvarnok::CThermometerNames& names);
    // Before Start: the places the settings name; the first detection says
    // which of them holds no thermometer (namedAbsent).
    void ExpectNamed(std::vector<std::string> locations) { m_expected = std::move(locations); }
    bool FollowsAll() const { return m_followAll; }

    // Looks for thermometers and starts the cycle; the detection timer runs
    // from here on.
    void Start();

    void OnTimer(int id);
    void StartReading();  // the Reading button: starts the reading and save timers
    void StopReading();   // the Stop button: stops them
    // A choice in the device list. Following the chosen thermometer: makes
    // the thermometer of that slot current and takes its calibration; the
    // statistics, counters and log carry on. Following all: shows that one.
    void SelectDevice(int index);
    void StartEmailTimer(int period);
    void StopEmailTimer();

    // Settings, as the pages change them.
    const CycleSettings& Settings() const { return m_settings; }
    // Converts every thermometer's current value and statistics when the
    // unit changes; a change to the unit in force converts nothing.
    void SetUnit(bool celsius);
    void SetReadInterval(int ticks) { m_settings.readInterval = ticks; }
    void SetSaveInterval(int ticks) { m_settings.saveInterval = ticks; }
    void SetSaveDir(const std::string& dir) { m_settings.saveDir = dir; }
    void SetSaveItems(int rows) { m_settings.saveItems = rows; }
    // The alarm band, in the display unit: the band of the alarm events.
    void SetAlarmBand(double lower, double upper);
    // The rules of [Alarms], each thermometer's own among them.
    void SetAlarmSettings(hidvarnok::AlarmSettings alarms) { m_settings.alarms = std::move(alarms); }
    // A thermometer's own band from the window (nullopt: no limit on that
    // side), in the unit of [Alarms]; the name it is kept under in
    // [Alarms] (RuleName) comes back, empty for no such thermometer.
    std::string SetOwnBand(int id, std::optional<double> lower, std::optional<double> upper);
    // The name a band set for thermometer id is kept under: its lasting
    // name, else where it is plugged, else its slot name.
    std::string RuleName(int id) const;
    // The clock of readings and alarms (tests pass their own).
    void SetClock(std::function<std::int64_t()> clock) { m_settings.clock = std::move(clock); }

    // Acknowledges every firing alarm of thermometer id: no more reminders
    // until it resolves. False: no such thermometer, or none fires.
    bool Acknowledge(int id, const std::string& by);
    // Silences thermometer id until `until` (seconds since the epoch; 0
    // lifts the silence). False: no such thermometer, or a time gone.
    bool Silence(int id, std::int64_t until, const std::string& by);
    // Where acknowledgements and silences are kept over a restart; before
    // Start. Empty: not kept.
    void SetAlarmStateFile(std::filesystem::path file);
    // Writes what the alarms keep over a restart as it stands now: at each
    // change, and at the end, so the last spell outside is among it.
    void KeepAlarmState();
    const std::filesystem::path& AlarmStateFile() const { return m_alarmStateFile; }

    int EmailInterval() const { return m_emailInterval; }
    void SetEmailInterval(int minutes) { m_emailInterval = minutes; }
    int EmailTick() const { return m_emailTick; }

    // Settings kept in the configuration file.
    void ApplyConfig(const hidvarnok::Config& config);
    void FillConfig(hidvarnok::Config& config) const;

    // Every thermometer followed, in the order first seen; following the
    // chosen one, exactly one, from the start.
    const std::vector<std::unique_ptr<CThermometer>>& Thermometers() const { return m_thermometers; }
    CThermometer* Thermometer(int id) const;
    // The one the window shows: the chosen one; null while none is followed.
    CThermometer* Chosen() const { return Thermometer(m_chosenId); }

    // Writes a calibration offset in tenths of a degree (-10.0 to +9.9)
    // into the chosen thermometer. The reading timer is stopped around the
    // exchange and restarted before done() when it was running.
    using CalibrationResult = CThermometer::CalibrationResult;
    void WriteCalibration(int tenths, std::function<void(CalibrationResult)> done);

    CTimerSet& Timers() { return m_timers; }
    bool IsReading() const { return m_timers.IsRunning(kReadingTimer); }
    // No thermometer found yet, or the chosen one was lost: the detection
    // timer looks for one.
    bool NoDevice() const { return m_noDevice; }
    // Following the chosen thermometer: where the thermometer of a slot is
    // plugged, as the latest detection found it; empty for no such slot.
    std::string SlotLocation(int index) const;
    // Whether a device exchange, a listing or a log write is outstanding
    // (tests wait for them).
    bool DeviceBusy() const;
    bool LogBusy() const;
    // Whether a thermometer's history is still being rebuilt from its log.
    bool HistoryBusy() const;

    // At the end of the program: stops the reading and save timers, tries
    // once more to write every thermometer's waiting rows, waiting at most
    // `wait` for the disks in all, and gives those that could still not be
    // written, one entry per thermometer that has any.
    std::vector<hidvarnok::CLogWriter::Leftover> FinishLog(
        std::chrono::milliseconds wait = hidvarnok::CLogWriter::kEndWait);

signals:
    // Following the chosen thermometer: a detection found count of them; the
    // device list holds their slots.
    void devicesFound(int count);
    // A thermometer answers (again), its calibration read; and it was lost.
    void thermometerFound(int id);
    void thermometerLost(int id);
    // Acknowledgements and silences could not be kept over a restart.
    void alarmStateProblem(const QString& error);
    // Why thermometers could not be used, said when it changes; accessDenied:
    // one of them is a thermometer the user may not open.
    void detectionProblems(const QStringList& problems, bool accessDenied);
    // Once, after the first detection: "no thermometer at 1-1.2 yet" for each
    // place the settings name where none was found. Not a problem: it may be
    // plugged in later.
    void namedAbsent(const QStringList& notes);
    // The statistics changed: a reading, or a change of unit.
    void statisticsChanged(int id);
    // The last valid reading became stale, or a valid reading (or the loss
    // or a new detection of the thermometer) ended that.
    void readingStaleChanged(int id, bool stale);
    // A try to write the saved rows ended: ok, or the rows wait and error says why.
    void logSaved(int id, bool ok, const QString& error);
    void deviceMessage(int id, const QString& text);  // "is not HidVarnok"
    // A thermometer's history was rebuilt from its log (HistoryRestored()).
    void historyRestored(int id);
    // The chosen thermometer was found: the settings page refreshes.
    void settingsChanged();
    // Another thermometer was chosen and its calibration read.
    void calibrationRead();
    // The e-mail interval elapsed and a thermometer has a reading.
    void emailDue();
    void readingStateChanged(bool reading);

    // What the outputs take: each valid reading once, in degrees Celsius,
    // and the alarm events of every thermometer.
    void reading(const hidvarnok::Reading& reading);
    void alarmEvent(const hidvarnok::AlarmEvent& event);
    // The figures changed without a reading: a unit switch, a loss, a
    // detection, a stale value.
    void figuresChanged();

private:
    struct Detection;
    void Detect(bool atStart);
    void Detected(const Detection& detection, bool atStart);
    bool TakeChosen(const Detection& detection);  // false: none found
    void TakeEvery(const Detection& detection);
    CThermometer& Follow(int slot, const std::string& location);
    CThermometer& Add(std::string location, QString lastingName, std::string folder);
    void Lost(CThermometer& thermometer);
    void SayProblems(const QStringList& problems, bool accessDenied);
    void SayAbsent(const Detection& detection);
    void CarryAlarmState(CThermometer& thermometer);

    CycleSettings m_settings;
    int m_emailInterval = 0;
    int m_emailTick = 1;
    bool m_emailTimerOn = false;
    bool m_initDone = false;
    bool m_noDevice = false;
    bool m_followAll = false;
    hidvarnok::CThermometerNames m_names;
    std::vector<std::unique_ptr<CThermometer>> m_thermometers;
    int m_chosenId = -1;
    std::vector<std::string> m_expected;  // ExpectNamed
    std::vector<hidvarnok::ThermometerPlace> m_slots;  // following the chosen one: the latest listing's
    bool m_detecting = false;
    QStringList m_nameProblems;  // names that met at run time
    std::optional<QStringList> m_problems;  // said last
    CTimerSet m_timers;
    std::filesystem::path m_alarmStateFile;
    hidvarnok::AlarmStates m_carriedAlarms;  // read at start, for each thermometer when first followed
    std::map<int, std::int64_t> m_outsideKept;  // by id: SecondsOutsideCounted() when last written
    // Reads the logs back when a thermometer is first followed, so a large
    // log folder holds up neither the readings nor the window.
    CDeviceWorker m_logReader;
    CDeviceWorker m_detector;  // last: joined before the rest goes
};
