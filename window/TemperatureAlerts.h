// SPDX-License-Identifier: GPL-3.0-or-later
// The window's desktop notifications, an output of its own: a temperature
// leaving its thermometer's alarm band and coming back (how long and how
// far), the reminders while it fires unacknowledged, too many minutes
// outside over a day, a thermometer lost and found again, and who
// acknowledged or silenced its alarms (from the window, the web page or
// another program), as the engine's alarm events tell them.
#pragma once

#include "Output.h"

#include <memory>

class CAcquisition;
class CDesktopNotifier;

class CTemperatureAlerts : public hidvarnok::COutput
{
    Q_OBJECT
public:
    CTemperatureAlerts(const CAcquisition& acquisition, std::unique_ptr<CDesktopNotifier> notifier,
                       QObject* parent = nullptr);
    ~CTemperatureAlerts() override;

    void TakeEvent(const hidvarnok::AlarmEvent& event) override;
    hidvarnok::OutputStatus Status() const override { return {}; }
    std::vector<std::string> Stop(Deadline) override { return {}; }

private:
    void OnBand(const hidvarnok::AlarmEvent& event);
    // Who acknowledged or silenced: the name, else "someone".
    static QString By(const hidvarnok::AlarmEvent& event);

    const CAcquisition& m_acq;
    std::unique_ptr<CDesktopNotifier> m_notifier;
};
