// SPDX-License-Identifier: GPL-3.0-or-later
// See ServiceJournal.h.
#include "ServiceJournal.h"

#include "Acquisition.h"
#include "Outputs.h"
#include "ReadingLog.h"

namespace {

QString TimeText(std::int64_t when)
{
    return QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(when)));
}

QString Temperature(double celsius, bool unitCelsius)
{
    return QString::number(hidvarnok::DisplayValue(celsius, unitCelsius), 'f', 2) + QStringLiteral(" ")
        + QString::fromLatin1(hidvarnok::UnitLetter(unitCelsius));
}

// "<time> <name> <value> <unit>"
QString ReadingLine(std::int64_t when, const std::string& name, double celsius, bool unitCelsius)
{
    return QStringLiteral("%1 %2 %3").arg(TimeText(when), QString::fromStdString(name), Temperature(celsius, unitCelsius));
}

// What an alarm is about: "outside the alarm band 2.00 to 8.00 C", "lost".
QString Condition(const hidvarnok::AlarmEvent& event)
{
    using Kind = hidvarnok::AlarmEventKind;
    switch (event.condition) {
    case Kind::OutsideBand:
        return QStringLiteral("outside the alarm band ")
            + QString::fromStdString(hidvarnok::BandText(event.band, event.unitCelsius));
    case Kind::Lost:
        return QStringLiteral("lost");
    case Kind::NoReading:
        return QStringLiteral("no reading");
    case Kind::OutsideTooLong:
        return QStringLiteral("too long outside the alarm band over 24 hours");
    default:
        return QString::fromLatin1(hidvarnok::AlarmEventName(event.condition));
    }
}

QString Now(const hidvarnok::AlarmEvent& event)
{
    return event.celsius ? QStringLiteral(", now ") + Temperature(*event.celsius, event.unitCelsius) : QString();
}

// "from 12:00:03 to 12:25:10 (25 min), peak 9.80 C": what a resolved alarm lasted.
QString Excursion(const hidvarnok::AlarmEvent& event)
{
    QString text = QStringLiteral("%1 from %2 to %3 (%4)")
                       .arg(Condition(event), TimeText(event.since), TimeText(event.ended),
                            QString::fromStdString(hidvarnok::DurationText(event.ended - event.since)));
    if (event.peakCelsius)
        text += QStringLiteral(", peak ") + Temperature(*event.peakCelsius, event.unitCelsius);
    if (!event.by.empty())
        text += QStringLiteral(", acknowledged by ") + QString::fromStdString(event.by);
    return text;
}

}  // namespace

CServiceJournal::CServiceJournal(CAcquisition& engine, const hidvarnok::COutputs& outputs, std::FILE* out,
                                 std::FILE* err)
    : m_engine(engine), m_outputs(outputs), m_out(out), m_err(err)
{
    FollowEngine();
}

void CServiceJournal::Print(std::FILE* stream, const QString& line)
{
    std::fprintf(stream, "%s\n", line.toUtf8().constData());
    std::fflush(stream);
}

void CServiceJournal::FollowEngine()
{
    connect(&m_engine, &CAcquisition::devicesFound, this, [this](int count) {
        Print(m_err, QStringLiteral("found %1 thermometer(s), reading %2").arg(count).arg(SlotName(0)));
    });
    // A thermometer under its lasting name says where it was found.
    connect(&m_engine, &CAcquisition::thermometerFound, this, [this](int id) {
        const CThermometer& t = *m_engine.Thermometer(id);
        if (!t.LastingName().isEmpty())
            Print(m_err, QStringLiteral("%1: found at %2 (%3), reading")
                             .arg(t.LastingName(), QString::fromStdString(t.Location()), t.SlotName()));
    });
    connect(&m_engine, &CAcquisition::alarmStateProblem, this, [this](const QString& error) {
        Print(m_err, QStringLiteral("acknowledgements and silences not kept over a restart: ") + error);
    });
    connect(&m_engine, &CAcquisition::detectionProblems, this, [this](const QStringList& problems) {
        for (const QString& problem : problems)
            Print(m_err, problem);
    });
    connect(&m_engine, &CAcquisition::namedAbsent, this, [this](const QStringList& notes) {
        for (const QString& note : notes)
            Print(m_err, QStringLiteral("[Thermometers]: ") + note);
    });
    connect(&m_engine, &CAcquisition::deviceMessage, this, [this](int id, const QString& text) {
        Print(m_err, m_engine.Thermometer(id)->Name() + QStringLiteral(": ") + text);
    });
    // What the history holds after a start, and the log rows it passed over.
    connect(&m_engine, &CAcquisition::historyRestored, this, [this](int id) {
        const CThermometer& t = *m_engine.Thermometer(id);
        const std::optional<hidvarnok::RestoreCounts>& counts = t.HistoryRestored();
        if (!counts || counts->files == 0)
            return;
        Print(m_err, t.NamePrefix()
                         + QStringLiteral("history rebuilt from the log: %1 row(s) of %2 file(s), %3 row(s) skipped")
                               .arg(counts->rows)
                               .arg(counts->files)
                               .arg(counts->skipped));
    });
    connect(&m_engine, &CAcquisition::logSaved, this, [this](int id, bool ok, const QString& error) {
        if (!ok)
            Print(m_err, m_engine.Thermometer(id)->NamePrefix() + QStringLiteral("log not written: ") + error);
    });
}

void CServiceJournal::TakeReading(const hidvarnok::Reading& reading)
{
    if (m_everyReading || m_readingShown.insert(reading.name).second)
        Print(m_out, ReadingLine(reading.when, reading.name, reading.celsius, reading.unitCelsius));
}

void CServiceJournal::TakeEvent(const hidvarnok::AlarmEvent& event)
{
    using Kind = hidvarnok::AlarmEventKind;
    const QString name = QString::fromStdString(event.name);
    const QString minutes = QString::number(event.minutesOutside24h);
    switch (event.kind) {
    case Kind::OutsideBand:
        Print(m_err, name + QStringLiteral(": ") + Condition(event) + QStringLiteral(" since ") + TimeText(event.since)
                         + Now(event));
        break;
    case Kind::OutsideTooLong:
        Print(m_err, name + QStringLiteral(": %1 minutes outside the alarm band over the last 24 hours").arg(minutes));
        break;
    case Kind::InsideBand:
    case Kind::Found:
    case Kind::InsideLongEnough:
        Print(m_err, name + QStringLiteral(": resolved: ") + Excursion(event) + Now(event));
        break;
    case Kind::Reminder:
        Print(m_err, name + QStringLiteral(": still ") + Condition(event) + QStringLiteral(" since ")
                         + TimeText(event.since) + QStringLiteral(" (")
                         + QString::fromStdString(hidvarnok::DurationText(event.when - event.since))
                         + QStringLiteral(")") + Now(event) + QStringLiteral("; not acknowledged"));
        break;
    case Kind::Acknowledged:
        Print(m_err, name + QStringLiteral(": ") + Condition(event) + QStringLiteral(" acknowledged by ")
                         + QString::fromStdString(event.by));
        break;
    case Kind::Silenced:
        Print(m_err, event.until != 0 ? name + QStringLiteral(": alarms silenced until ") + TimeText(event.until)
                                            + QStringLiteral(" by ") + QString::fromStdString(event.by)
                                      : name + QStringLiteral(": alarms no longer silenced"));
        break;
    case Kind::Lost:
        m_readingShown.erase(event.name);  // its first reading once found again
        Print(m_err, name + QStringLiteral(": thermometer lost, searching"));
        break;
    case Kind::NoReading:
        Print(m_err, name + QStringLiteral(": no reading arrives (")
                         + (event.lastReading == 0 ? QStringLiteral("none since the thermometer was found")
                                                   : QStringLiteral("last at ") + TimeText(event.lastReading))
                         + QStringLiteral("); no log row or report until the next one"));
        break;
    case Kind::ReadingAgain:
        Print(m_err, name + QStringLiteral(": readings arrive again"));
        break;
    }
}

void CServiceJournal::StatusesChanged()
{
    // Each output's news once, when it changes: a report accepted beside the
    // readings, the rest among the problems.
    for (const hidvarnok::NamedStatus& output : m_outputs.Statuses()) {
        std::string& said = m_said[output.output];
        if (output.status.state == said)
            continue;
        said = output.status.state;
        if (!said.empty())
            Print(output.status.stateIsResult ? m_out : m_err, QString::fromStdString(said));
    }
}
