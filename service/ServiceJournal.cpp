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

// "<time> <name> <value> <unit>"
QString ReadingLine(std::int64_t when, const std::string& name, double celsius, bool unitCelsius)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(TimeText(when), QString::fromStdString(name),
             QString::number(hidvarnok::DisplayValue(celsius, unitCelsius), 'f', 2),
             QString::fromLatin1(hidvarnok::UnitLetter(unitCelsius)));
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
    const QString name = QString::fromStdString(event.name);
    switch (event.kind) {
    case hidvarnok::AlarmEventKind::Lost:
        m_readingShown.erase(event.name);  // its first reading once found again
        Print(m_err, name + QStringLiteral(": thermometer lost, searching"));
        break;
    case hidvarnok::AlarmEventKind::OutsideBand:
    case hidvarnok::AlarmEventKind::InsideBand:
        // Printing every reading shows the crossing already.
        if (!m_everyReading && event.celsius)
            Print(m_out, ReadingLine(event.when, event.name, *event.celsius, event.unitCelsius)
                             + (event.kind == hidvarnok::AlarmEventKind::InsideBand
                                    ? QStringLiteral(", back inside the band")
                                    : event.above ? QStringLiteral(", above the band")
                                                  : QStringLiteral(", below the band")));
        break;
    case hidvarnok::AlarmEventKind::NoReading:
        Print(m_err, name + QStringLiteral(": no reading arrives (")
                         + (event.lastReading == 0 ? QStringLiteral("none since the thermometer was found")
                                                   : QStringLiteral("last at ") + TimeText(event.lastReading))
                         + QStringLiteral("); no log row or report until the next one"));
        break;
    case hidvarnok::AlarmEventKind::ReadingAgain:
        Print(m_err, name + QStringLiteral(": readings arrive again"));
        break;
    default:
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
