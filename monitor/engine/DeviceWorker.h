// SPDX-License-Identifier: GPL-3.0-or-later
// A thread that talks to one thermometer (or lists them all, or reads the
// logs back). Jobs run there one after another, in the order they were
// posted; each result comes back to the thread of its receiver. A
// thermometer's link is used by its own worker only, so one that stalls
// holds up no other.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>

class CDeviceWorker
{
public:
    CDeviceWorker();
    // Lets the job in progress end, drops the rest and joins the thread.
    ~CDeviceWorker();
    CDeviceWorker(const CDeviceWorker&) = delete;
    CDeviceWorker& operator=(const CDeviceWorker&) = delete;

    template <typename Result>
    void Post(QObject* receiver, std::function<Result()> job, std::function<void(Result)> done)
    {
        QPointer<QObject> target(receiver);
        QMetaObject::invokeMethod(m_context.get(), [target, job = std::move(job), done = std::move(done)] {
            Result result = job();
            if (target)
                QMetaObject::invokeMethod(target.data(), [done, result] { done(result); }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_context;  // lives in m_thread
};
