// SPDX-License-Identifier: GPL-3.0-or-later
// Window-style timers addressed by number: SetTimer(id, ms) starts or
// restarts one, KillTimer(id) stops it, and every expiry calls the handler
// with the id. Tests switch delivery off and call the handler themselves.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QTimer;

class CTimerSet : public QObject
{
    Q_OBJECT
public:
    explicit CTimerSet(std::function<void(int id)> handler, QObject* parent = nullptr);
    ~CTimerSet() override;

    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsRunning(int id) const;
    int Period(int id) const;

    // Off: timers keep their running state but their expiries are not delivered.
    void SetDeliveryEnabled(bool enabled);

private:
    std::function<void(int)> m_handler;
    std::map<int, QTimer*> m_timers;  // children of this object
    bool m_deliver = true;
};
