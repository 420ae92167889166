// Every thermometer at once, for the service's --all mode. Each thermometer
// is known by where it is plugged and named by ThermometerName; each has a
// device thread and a handle of its own, so its exchanges run beside the
// others' and its stall or loss delays no other. Each follows the tick
// rules, keeps its own log folder, and is lost and found again on its own.
// The timers keep their numbers: reading 888, save 999, e-mail 1000,
// detection 1010 (every tick: thermometers come and go at any time).
#pragma once

#include "Acquisition.h"
#include "IniFile.h"
#include "Metrics.h"
#include "ReadingLog.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace hidvarnok { class CThermometerLink; struct Config; struct ThermometerPlace; }

class CThermometerFleet : public QObject
{
    Q_OBJECT
public:
    struct Thermometer {
        std::string location;
        QString name;            // the lasting name
        int slot = 0;            // place in the latest listing that held it
        bool present = false;    // opened and answering
        bool noReading = true;   // no reading since it was found
        double curTemp = 0.0;    // in the display unit, calibration added
        double calibration = 0.0;
        long long readings = 0;
        long long logRowsWritten = 0;
        long long logRowsFailed = 0;
        hidvarnok::CReadingLog log;  // in its own folder under the save directory

        int readTick = 0;
        int saveTick = 1;
        bool busy = false;       // an exchange is outstanding
        bool opening = false;
        std::string openProblem; // the last reason it could not be opened, said once
        std::shared_ptr<hidvarnok::CThermometerLink> link;  // touched on its thread only
        std::unique_ptr<CDeviceWorker> worker;             // last: joined first
    };

    explicit CThermometerFleet(QObject* parent = nullptr);
    ~CThermometerFleet() override;

    // Unit, intervals and save directory from the configuration; names from
    // its section [Thermometers].
    void ApplyConfig(const hidvarnok::Config& config, const hidvarnok::CIniFile& ini);
    bool UnitCelsius() const { return m_unitCelsius; }

    // Looks for thermometers and starts the timers.
    void Start();
    void OnTimer(int id);
    void StartEmailTimer(int period);

    CTimerSet& Timers() { return m_timers; }
    // Whether an exchange or a listing is outstanding (tests wait for it).
    bool Busy() const { return m_pendingJobs > 0; }
    // Every thermometer seen since start, in the order first seen.
    const std::vector<std::unique_ptr<Thermometer>>& Thermometers() const { return m_thermometers; }
    // The figures of every thermometer seen, in slot order, for the metrics.
    std::vector<hidvarnok::ThermometerMetrics> Metrics() const;

signals:
    void thermometerFound(const QString& name, const QString& location, int slot);
    void thermometerLost(const QString& name);
    void readingTaken(const QString& name, double t, qint64 when);
    void problem(const QString& text);
    void deviceMessage(const QString& name, const QString& text);  // "is not HidVarnok"
    void logSaved(const QString& name, bool ok, const QString& error);
    void emailDue();  // the e-mail interval elapsed and a thermometer has a reading

private:
    template <typename Result>
    void Post(CDeviceWorker& worker, std::function<Result()> job, std::function<void(Result)> done);
    void Detect();
    void Listed(const std::vector<hidvarnok::ThermometerPlace>& places, const QStringList& problems);
    Thermometer& Follow(const std::string& location);
    void Open(Thermometer& t, const hidvarnok::ThermometerPlace& place);
    void Read(Thermometer& t);
    void Lost(Thermometer& t);
    void Save(Thermometer& t);

    CTimerSet m_timers;
    bool m_unitCelsius = true;
    int m_readInterval = 1;
    int m_saveInterval = 5;
    int m_saveItems = 10000;
    int m_emailInterval = 1;
    int m_emailTick = 1;
    bool m_emailTimerOn = false;
    std::string m_saveDir;
    hidvarnok::CIniFile m_names;
    bool m_detecting = false;
    QStringList m_listingProblems;
    int m_pendingJobs = 0;
    std::vector<std::unique_ptr<Thermometer>> m_thermometers;
    CDeviceWorker m_detector;  // last: joined before the rest goes
};
