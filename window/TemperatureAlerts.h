// Desktop notifications about the thermometers the engine follows: a
// temperature leaving the alarm band and coming back, a thermometer lost and
// found again.
#pragma once

#include "BandWatch.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class CAcquisition;
class CDesktopNotifier;

class CTemperatureAlerts : public QObject
{
    Q_OBJECT
public:
    // band gives the alarm band in force when a reading arrives.
    CTemperatureAlerts(CAcquisition& acquisition, std::function<hidvarnok::AlarmBand()> band,
                       std::unique_ptr<CDesktopNotifier> notifier, QObject* parent = nullptr);
    ~CTemperatureAlerts() override;

private:
    void OnReading(int id, double t);
    void OnLost(int id);
    void OnFound(int id);

    struct Watch {
        hidvarnok::CBandWatch band;
        bool lost = false;  // a loss was announced: the next detection is a return
    };

    CAcquisition& m_acq;
    std::function<hidvarnok::AlarmBand()> m_band;
    std::unique_ptr<CDesktopNotifier> m_notifier;
    std::map<int, Watch> m_watches;  // by thermometer
};
