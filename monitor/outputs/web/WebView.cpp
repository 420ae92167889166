// SPDX-License-Identifier: GPL-3.0-or-later
// See WebView.h.
#include "WebView.h"

#include "Acquisition.h"
#include "HistoryFile.h"
#include "Metrics.h"
#include "WebAlarmActions.h"
#include "WebPages.h"
#include "WebServer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>

namespace hidvarnok {
namespace {

// The snapshot published last, shared with the server's threads.
class CShelf
{
public:
    std::shared_ptr<const WebSnapshot> Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_snapshot;
    }
    void Put(std::shared_ptr<const WebSnapshot> snapshot)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_snapshot.swap(snapshot);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const WebSnapshot> m_snapshot;
};

class CWebView : public COutput
{
public:
    explicit CWebView(const OutputContext& context)
        : m_engine(context.engine),
          m_statuses(context.statuses),
          m_shelf(std::make_shared<CShelf>()),
          m_pages(std::make_shared<const CWebPages>(HIDVARNOK_CHART_JS, context.texts,
                                                    std::make_shared<CWebHistory>(HistoryFile(context.ini))))
    {
        // Taken over HTTPS with logins only; the engine does them on its thread.
        m_server.SetAlarmActions(EngineAlarmActions(context.engine));
        Publish();
    }

    bool Serve(const WebSettings& settings, std::string& error)
    {
        WebContent content = [shelf = m_shelf, pages = m_pages](const std::string& path, const WebQuery& query) {
            return pages->Answer(*shelf->Get(), path, query, static_cast<std::int64_t>(std::time(nullptr)));
        };
        if (!m_server.Start(settings, std::move(content), error))
            return false;
        m_state = "web view: serving on port " + std::to_string(m_server.Port());
        return true;
    }

    void Started() override { Schedule(); }
    void TakeReading(const Reading&) override { Schedule(); }
    void TakeEvent(const AlarmEvent& event) override
    {
        if (event.kind == AlarmEventKind::OutsideBand || event.kind == AlarmEventKind::InsideBand)
            m_outside[event.id] = event.kind == AlarmEventKind::OutsideBand;
        m_alarms[event.id].Take(event);
        Schedule();
    }
    void EngineChanged() override { Schedule(); }
    void StatusesChanged() override { Schedule(); }

    OutputStatus Status() const override
    {
        const QJsonObject json{{"port", m_server.Port()}};
        return {{}, m_state, QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString(), {}};
    }

    std::vector<std::string> Stop(Deadline) override
    {
        m_server.Stop();
        return {};
    }

private:
    // Publishes once the events queued now are handled: the many changes of
    // one reading make one snapshot.
    void Schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(this, [this] { Publish(); }, Qt::QueuedConnection);
    }

    void Publish()
    {
        m_scheduled = false;
        auto snapshot = std::make_shared<WebSnapshot>();
        // The versions of a new run start at its start in milliseconds: past
        // those of any run before it, which published fewer than one snapshot
        // a millisecond.
        snapshot->version = m_last ? m_last->version + 1
                                   : static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
        const CycleSettings& settings = m_engine.Settings();
        snapshot->celsius = settings.unitCelsius;
        snapshot->readInterval = std::max(1, settings.readInterval);
        snapshot->alarmLower = settings.alarmLower;
        snapshot->alarmUpper = settings.alarmUpper;
        using State = WebThermometer::State;
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        for (const auto& t : m_engine.Thermometers()) {
            WebThermometer shown;
            shown.id = t->Id();
            shown.name = t->Name().toStdString();
            shown.location = t->Location();
            shown.value = t->CurrentReading();
            const auto outside = m_outside.find(t->Id());
            shown.state = !t->Present()                                  ? State::Lost
                : !shown.value                                           ? State::NoReading
                : outside != m_outside.end() && outside->second          ? State::OutsideBand
                                                                         : State::Reading;
            if (!t->NoReading())
                shown.statistics = t->Statistics();
            shown.lastReadingTime = t->LastReadingTime();
            // Since the loss began, also while its alarm waits for its hold.
            if (!t->Present() && t->Alarms().Phase(AlarmEventKind::Lost) != AlarmPhase::Inside)
                shown.lostSince = t->Alarms().Since(AlarmEventKind::Lost);
            if (const auto alarms = m_alarms.find(t->Id()); alarms != m_alarms.end())
                shown.alarms = alarms->second;
            // From the tracker, not its last event: it goes on between events
            // and carries the spells kept over a restart.
            shown.alarms.minutesOutside24h = t->MinutesOutside24h();
            shown.history = t->History().Share();
            shown.hour = LastHourStatistics(shown.history, now, settings.unitCelsius);
            snapshot->thermometers.push_back(std::move(shown));
        }
        snapshot->outputs = m_statuses();
        snapshot->metrics = MetricsText(m_engine, snapshot->outputs);
        Version(*snapshot);
        m_last = snapshot;
        // The old snapshot goes outside the lock, where the last reader lets it go.
        m_shelf->Put(std::move(snapshot));
    }

    // What changed since the snapshot before, by the versions a poll's `since` asks about.
    void Version(WebSnapshot& snapshot) const
    {
        const auto sameList = [](const WebSnapshot& a, const WebSnapshot& b) {
            return a.celsius == b.celsius
                && std::equal(a.thermometers.begin(), a.thermometers.end(), b.thermometers.begin(),
                              b.thermometers.end(),
                              [](const WebThermometer& x, const WebThermometer& y) { return x.name == y.name; });
        };
        const auto sameOutputs = [](const WebSnapshot& a, const WebSnapshot& b) {
            return a.alarmLower == b.alarmLower && a.alarmUpper == b.alarmUpper && a.readInterval == b.readInterval
                && std::equal(a.outputs.begin(), a.outputs.end(), b.outputs.begin(), b.outputs.end(),
                              [](const NamedStatus& x, const NamedStatus& y) {
                                  return x.output == y.output && x.status.json == y.status.json;
                              });
        };
        const std::uint64_t now = snapshot.version;
        if (!m_last || !sameList(*m_last, snapshot)) {
            snapshot.listVersion = snapshot.outputsVersion = now;
            for (WebThermometer& t : snapshot.thermometers)
                t.readingVersion = t.stateVersion = t.hourVersion = now;
            return;
        }
        snapshot.listVersion = m_last->listVersion;
        snapshot.outputsVersion = sameOutputs(*m_last, snapshot) ? m_last->outputsVersion : now;
        for (std::size_t i = 0; i < snapshot.thermometers.size(); ++i) {
            WebThermometer& t = snapshot.thermometers[i];
            const WebThermometer& was = m_last->thermometers[i];
            const bool sameState = t.location == was.location && t.state == was.state && t.lostSince == was.lostSince
                && t.alarms == was.alarms && t.statistics.has_value() == was.statistics.has_value();
            t.stateVersion = sameState ? was.stateVersion : now;
            t.readingVersion = t.value == was.value && t.lastReadingTime == was.lastReadingTime ? was.readingVersion : now;
            t.hourVersion = t.hour == was.hour ? was.hourVersion : now;
        }
    }

    const CAcquisition& m_engine;
    std::function<std::vector<NamedStatus>()> m_statuses;
    std::map<int, bool> m_outside;  // by thermometer: its last band event
    std::map<int, WebAlarmState> m_alarms;    // by thermometer: its alarm events folded
    std::shared_ptr<const WebSnapshot> m_last;  // published last: what the next one's versions compare with
    bool m_scheduled = false;
    std::string m_state;
    std::shared_ptr<CShelf> m_shelf;
    std::shared_ptr<const CWebPages> m_pages;
    CWebServer m_server;  // last: stops before the rest goes
};

}  // namespace

std::unique_ptr<COutput> StartWebView(const OutputContext& context, std::string& error)
{
    WebSettings settings;
    if (!ReadWebSettings(context.ini, settings, error) || settings.listen.empty())
        return nullptr;
    auto view = std::make_unique<CWebView>(context);
    if (!view->Serve(settings, error))
        return nullptr;
    return view;
}

}  // namespace hidvarnok
