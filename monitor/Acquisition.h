// The acquisition cycle: four numbered timers read the thermometer, append
// readings to the log file, hand them to the e-mail reports and look for a
// thermometer while none is present. Shared by the window and the headless
// service; they show what it announces through its signals.
#pragma once

#include "AcquisitionRules.h"
#include "DeviceWorker.h"
#include "LogWriter.h"
#include "ReadingLog.h"
#include "TimerSet.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <ctime>
#include <functional>

namespace hidvarnok { struct Config; }

// Timer ids and periods.
constexpr int kReadingTimer = 888;
constexpr int kSaveTimer = 999;
constexpr int kEmailTimer = 1000;
constexpr int kDetectionTimer = 1010;
constexpr int kSecondTimerPeriod = 1000;
constexpr int kEmailTimerPeriod = 60000;

// The acquisition state, under the names the pages use.
struct CAcquisitionState {
    bool m_unitCelsius = true;
    double m_calibration = 0.0;
    hidvarnok::CalibrationRecord m_devConfig{};
    int m_readInterval = 1;
    int m_readTick = 0;
    int m_saveInterval = 5;
    int m_saveTick = 1;
    int m_emailInterval = 88;
    int m_emailTick = 1;
    bool m_emailTimerOn = false;
    bool m_noReading = true;
    double m_curTemp = 0.0;
    double m_maxTemp = 0.0;
    double m_minTemp = 0.0;
    double m_avgTemp = 0.0;
    int m_logRow = 0;
    bool m_blink = true;
    bool m_busy = false;
    bool m_initDone = false;
    bool m_noDevice = false;
    hidvarnok::CReadingLog m_log;  // m_saveDir, m_saveFile, m_saveRow, m_saveItems; written by m_logWriter
};

class CAcquisition : public QObject, public CAcquisitionState
{
    Q_OBJECT
public:
    explicit CAcquisition(QObject* parent = nullptr);
    ~CAcquisition() override;

    // Starts the cycle: looks for thermometers, takes up the first one and
    // starts reading; the detection timer runs from here on.
    void Start();

    void OnTimer(int id);
    void OnReading();  // starts the reading and save timers
    void OnStop();     // stops them
    // Makes another thermometer current and takes its calibration.
    void SelectDevice(int index);
    void StartEmailTimer(int period);
    void StopEmailTimer();
    void UpdateStatistics(double t);
    void ShowStatistics();
    // Converts the current value and the statistics when the unit changes
    // and readings exist, and shows them; a change to the unit in force
    // converts nothing.
    void SetUnit(bool celsius);

    // Writes a whole-number calibration offset (-10 to 10) into the current
    // thermometer. The reading timer is stopped around the exchange and
    // restarted before done() when it was running.
    enum class CalibrationResult { Written, Failed, OutOfRange };
    void WriteCalibration(int offset, std::function<void(CalibrationResult)> done);

    // Settings kept in the configuration file.
    void ApplyConfig(const hidvarnok::Config& config);
    void FillConfig(hidvarnok::Config& config) const;

    CTimerSet& Timers() { return m_timers; }
    bool IsReading() const { return m_timers.IsRunning(kReadingTimer); }
    // List name of a thermometer by its slot: "HID Device 01" for slot 0.
    static QString DeviceName(int index);
    // The display while the thermometer is lost, "Waitting...", in the
    // language of the installed translation (the service installs none).
    static QString WaitingText();
    QString CurrentDeviceName() const { return DeviceName(m_currentDevice); }
    // Where the thermometer of a slot is plugged (HidInterfaceInfo::location),
    // as the latest detection found it; empty for no such slot.
    QString DeviceLocation(int index) const { return m_locations.value(index); }
    // Figures since start, for the metrics.
    long long ReadingsTaken() const { return m_readingsTaken; }
    long long LogRowsWritten() const { return m_logRowsWritten; }
    long long LogRowsFailed() const { return m_logRowsFailed; }
    // Whether the thermometer has answered three reading steps in a row
    // without a temperature: its last value is then no longer current, and
    // neither the log nor the e-mail reports take it.
    bool ReadingStale() const { return m_freshness.Stale(); }
    // When the last valid reading came (seconds since the epoch); 0 before the first.
    qint64 LastReadingTime() const { return m_lastReadingTime; }
    // Whether a device exchange is outstanding (tests wait for it).
    bool DeviceBusy() const { return m_pendingJobs > 0; }
    // Whether a saved row has not been reported by logSaved yet.
    bool LogBusy() const { return m_logRowsReported < m_logRowsAdded; }

    // At the end of the program: stops the reading and save timers, tries
    // once more to write the rows that wait, waiting at most `wait` for the
    // disk, and gives those that could still not be written.
    hidvarnok::CLogWriter::Leftover FinishLog(std::chrono::milliseconds wait = hidvarnok::CLogWriter::kEndWait);

signals:
    void devicesFound(int count);
    void deviceLost();
    // accessDenied: one of them is a thermometer the user may not open.
    void detectionProblems(const QStringList& problems, bool accessDenied);
    void temperatureText(const QString& text);
    void statisticsChanged(const QString& max, const QString& min, const QString& avg);
    void indicatorChanged(bool first);
    // A valid reading in the display unit, with its log page row.
    void readingTaken(double t, int logRow, bool resetLog, qint64 when);
    void deviceMessage(const QString& text);  // "is not HidVarnok"
    void settingsChanged();                   // after a detection: the settings page refreshes
    // A try to write the saved rows ended: ok, or the rows wait and error says why.
    void calibrationRead();                   // after choosing another thermometer
    void logSaved(bool ok, const QString& error);
    // valid is false while the thermometer is lost or its last reading is
    // stale: t is then no temperature to report.
    void emailDue(double t, bool valid);
    void readingStateChanged(bool reading);
    // The last valid reading became stale, or a valid reading (or the loss
    // or a new detection of the thermometer) ended that.
    void readingStaleChanged(bool stale);

private:
    template <typename Result>
    void Post(std::function<Result()> job, std::function<void(Result)> done);
    void Detect(bool atStart);
    void DevicesFound(int count);
    void ReadDeviceConfig(std::function<void()> then);
    void ReadAndShow();
    void ShowReading(double t);
    void DeviceLost();
    void SaveReading();
    void LogWritten(const hidvarnok::CLogWriter::Report& report);
    void ForgetReadingAge();

    CTimerSet m_timers;
    bool m_detecting = false;
    int m_currentDevice = 0;
    QStringList m_locations;
    long long m_readingsTaken = 0;
    long long m_logRowsWritten = 0;
    long long m_logRowsFailed = 0;
    long long m_logRowsAdded = 0;
    long long m_logRowsReported = 0;
    hidvarnok::ReadingFreshness m_freshness;
    qint64 m_lastReadingTime = 0;
    int m_pendingJobs = 0;
    hidvarnok::CLogWriter m_logWriter;  // its reports come back to this thread
    CDeviceWorker m_worker;  // last: joined before the rest goes
};
