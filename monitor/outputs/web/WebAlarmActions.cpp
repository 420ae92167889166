// SPDX-License-Identifier: GPL-3.0-or-later
// See WebAlarmActions.h.
#include "WebAlarmActions.h"

#include "Acquisition.h"

#include <QMetaObject>

namespace hidvarnok {
namespace {

// Turns each request into a queued call on the engine: the closure keeps its own copies of id,
// until and by, and Qt runs it in the event loop of the engine's thread. The bool returned tells
// that the call was queued, not what it did.
class CEngineAlarmActions : public IWebAlarmActions
{
public:
    explicit CEngineAlarmActions(CAcquisition& engine) : m_engine(engine) {}

    bool Acknowledge(int id, const std::string& by) override
    {
        // The closure captures this local reference, not the adapter, which may be gone when it
        // runs.
        CAcquisition& engine = m_engine;
        return QMetaObject::invokeMethod(
            &engine, [&engine, id, by] { engine.Acknowledge(id, by); }, Qt::QueuedConnection);
    }
    bool Silence(int id, std::int64_t until, const std::string& by) override
    {
        CAcquisition& engine = m_engine;
        return QMetaObject::invokeMethod(
            &engine, [&engine, id, until, by] { engine.Silence(id, until, by); }, Qt::QueuedConnection);
    }

private:
    CAcquisition& m_engine;
};

}  // namespace

std::shared_ptr<IWebAlarmActions> EngineAlarmActions(CAcquisition& engine)
{
    return std::make_shared<CEngineAlarmActions>(engine);
}

}  // namespace hidvarnok
