// SPDX-License-Identifier: GPL-3.0-or-later
// Numbered timers on QTimer; see TimerSet.h.
#include "TimerSet.h"

#include <QTimer>

CTimerSet::CTimerSet(std::function<void(int id)> handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

CTimerSet::~CTimerSet() = default;

void CTimerSet::SetTimer(int id, int milliseconds)
{
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (m_deliver)
                m_handler(id);
        });
    }
    timer->start(milliseconds);
}

void CTimerSet::KillTimer(int id)
{
    const auto it = m_timers.find(id);
    if (it != m_timers.end())
        it->second->stop();
}

bool CTimerSet::IsRunning(int id) const
{
    const auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

int CTimerSet::Period(int id) const
{
    const auto it = m_timers.find(id);
    return it == m_timers.end() ? 0 : it->second->interval();
}

void CTimerSet::SetDeliveryEnabled(bool enabled)
{
    m_deliver = enabled;
}
