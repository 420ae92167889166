// Desktop notifications about the acquisition: the temperature leaving the
// alarm band and coming back, the thermometer lost and found again.
#pragma once

#include "BandWatch.h"

#include <QObject>

#include <functional>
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
    void OnReading(double t);
    void OnLost();
    void OnFound();

    CAcquisition& m_acq;
    std::function<hidvarnok::AlarmBand()> m_band;
    std::unique_ptr<CDesktopNotifier> m_notifier;
    hidvarnok::CBandWatch m_watch;
    bool m_lost = false;  // a loss was announced: the next detection is a return
};
