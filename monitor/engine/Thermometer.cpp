// SPDX-License-Identifier: GPL-3.0-or-later
// One thermometer's cycle; see Thermometer.h.
#include "Thermometer.h"

#include "DeviceLibrary.h"
#include "Thermometers.h"

#include <algorithm>

namespace {

// Runs one thermometer's cycle: work on the link goes as jobs through Post, and the results come
// back as callbacks that update the members. Attach and Retarget lead to ReadConfig, which fetches
// the calibration. A reading tick posts a read, and TakeReading turns its result into the shown
// value, statistics, history, a signal and alarm events, or ends in Lose. Alarm events leave
// through Tell, which adds the thermometer's identity. Save numbers rows here but leaves the
// writing to the log writer, whose reports return to LogWritten.
struct ConfigReply {
    bool ok = false;
    hidvarnok::CalibrationRecord record{};
};

}  // namespace

CThermometer::CThermometer(int id, const CycleSettings& settings, std::string location, QString lastingName,
                           std::string folder, QObject* parent)
    : QObject(parent),
      m_id(id),
      m_settings(settings),
      m_lastingName(std::move(lastingName)),
      m_folder(std::move(folder)),
      m_location(std::move(location)),
      m_logWriter([this](const hidvarnok::CLogWriter::Report& report) {
          // Queued, so LogWritten runs on this object's thread, whichever thread the writer
          // reports from.
          QMetaObject::invokeMethod(this, [this, report] { LogWritten(report); }, Qt::QueuedConnection);
      }),
      m_link(std::make_shared<hidvarnok::CThermometerLink>())
{
}

CThermometer::~CThermometer() = default;

hidvarnok::BandCelsius CycleSettings::Band() const
{
    // The settings hold the limits in the unit shown: with Fahrenheit, 68 becomes 20.
    return {hidvarnok::CelsiusOf(alarmLower, unitCelsius), hidvarnok::CelsiusOf(alarmUpper, unitCelsius)};
}

namespace {

// entries over rule: the limits in the section's unit, the hysteresis in its degrees.
void Apply(const hidvarnok::AlarmEntries& entries, bool limitsCelsius, hidvarnok::AlarmRule& rule)
{
    // One limit given replaces the whole band: a side without an entry becomes open instead of
    // keeping the limit from the level below.
    if (entries.lower || entries.upper) {
        auto limit = [&](const std::optional<hidvarnok::AlarmEntries::Limit>& l) -> std::optional<double> {
            if (!l || l->noLimit)
                return std::nullopt;
            return hidvarnok::CelsiusOf(l->value, limitsCelsius);
        };
        rule.band = {limit(entries.lower), limit(entries.upper)};
    }
    // A hysteresis is a difference, so only the scale is converted, without the offset of 32: 9
    // Fahrenheit degrees are 5 Celsius degrees.
    if (entries.hysteresis)
        rule.hysteresis = limitsCelsius ? *entries.hysteresis : *entries.hysteresis * 5.0 / 9.0;
    // An absent entry keeps what the rule already holds, which is what lets Apply run twice over
    // the same rule.
    rule.holdSeconds = entries.holdSeconds.value_or(rule.holdSeconds);
    rule.lostHoldSeconds = entries.lostHoldSeconds.value_or(rule.lostHoldSeconds);
    rule.noReadingHoldSeconds = entries.noReadingHoldSeconds.value_or(rule.noReadingHoldSeconds);
    rule.reminderMinutes = entries.reminderMinutes.value_or(rule.reminderMinutes);
    rule.outsideMinutesLimit = entries.outsideMinutesLimit.value_or(rule.outsideMinutesLimit);
}

}  // namespace

// Built in layers, the later one winning: the general band, the default entries, then the
// thermometer's own entries. The longest gap follows the read interval: 10 s gives 22 s, and an
// interval of 0 counts as 1 and gives 4 s.
hidvarnok::AlarmRule CycleSettings::RuleFor(const std::vector<std::string>& names) const
{
    hidvarnok::AlarmRule rule;
    rule.band = Band();
    Apply(alarms.defaults, alarms.limitsCelsius, rule);
    if (const hidvarnok::AlarmEntries* own = alarms.For(names))
        Apply(*own, alarms.limitsCelsius, rule);
    // Two reading intervals and a little: one missed reading still counts.
    rule.longestGapSeconds = 2 * std::max(readInterval, 1) + 2;
    return rule;
}

QString SlotName(int slot)
{
    // Slots count from 0, names from 1: slot 0 is "HID Device 01".
    return QString::asprintf("HID Device %02d", slot + 1);
}

QString CThermometer::SlotName() const
{
    return ::SlotName(m_slot);
}

QString CThermometer::Name() const
{
    return m_lastingName.isEmpty() ? SlotName() : m_lastingName;
}

QString CThermometer::NamePrefix() const
{
    return m_lastingName.isEmpty() ? QString() : m_lastingName + QStringLiteral(": ");
}

std::string CThermometer::LogDir() const
{
    std::string dir = m_settings.saveDir;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    // Ends in a slash either way, since WriteLogBatch joins directory and file name without adding
    // one: "/data" with folder "a" gives "/data/a/".
    return m_folder.empty() ? dir : dir + m_folder + '/';
}

void CThermometer::RestoreHistory(CDeviceWorker& reader)
{
    // The first flag bars a second job while one runs, the other bars one after it has finished; a
    // repeat would put the same old readings into the history again.
    if (m_historyRestoring || m_historyRestored)
        return;
    m_historyRestoring = true;
    // Rows from before now: this run's rows go into files begun from now on.
    const auto until = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t from = until - std::int64_t{hidvarnok::CReadingHistory::kMaxMinutes} * 60;
    using Restored = std::shared_ptr<hidvarnok::RestoredHistory>;
    // The directory and the unit are copied into the job, so it reads no member while it runs.
    reader.Post<Restored>(
        this,
        [dir = LogDir(), from, until, celsius = m_settings.unitCelsius] {
            return std::make_shared<hidvarnok::RestoredHistory>(hidvarnok::RestoreHistory(dir, from, until, celsius));
        },
        [this](Restored restored) {
            // Readings taken while the job ran are kept: FollowOn puts them behind the restored
            // ones.
            m_history.FollowOn(std::move(restored->history));
            m_historyRestoring = false;
            m_historyRestored = restored->counts;
            emit historyRestored();
        });
}

template <typename Result>
void CThermometer::Post(std::function<Result()> job, std::function<void(Result)> done)
{
    // Counted down again before done runs, so done no longer sees its own job as pending.
    ++m_pendingJobs;
    m_worker.Post<Result>(this, std::move(job), [this, done = std::move(done)](Result result) {
        --m_pendingJobs;
        done(result);
    });
}

void CThermometer::Attach(std::shared_ptr<hidvarnok::CThermometerLink> link, const std::string& location, int slot,
                          std::function<void()> then)
{
    // From here on only this thermometer's thread uses the link.
    m_link = std::move(link);
    // Has to be set before Found, whose alarm events carry the location.
    m_location = location;
    Found(slot, std::move(then));
}

void CThermometer::Retarget(const hidvarnok::ThermometerPlace& place, int slot, std::function<void()> then)
{
    m_location = place.location;
    m_slot = slot;
    // Posted ahead of ReadConfig's job, which reads from the place opened here. The job holds its
    // own shared pointer, so the link outlives a change of m_link.
    Post<bool>(
        [link = m_link, place] {
            std::string error;
            return link->Open(place, error) && link->InitConfig(true);
        },
        [](bool) {});
    // Each thermometer keeps its own calibration.
    ReadConfig(std::move(then));
}

void CThermometer::Found(int slot, std::function<void()> then)
{
    m_slot = slot;
    m_present = true;
    // While this is set, CurrentReading gives nothing, OnSaveTick saves no row and ConvertTo
    // leaves the values alone.
    m_noReading = true;
    ForgetReadingAge();
    Tell(m_alarms.Find(AlarmRule(), m_settings.clock()));
    ReadConfig(std::move(then));
}

void CThermometer::ReadConfig(std::function<void()> then)
{
    Post<ConfigReply>(
        [link = m_link] {
            ConfigReply reply;
            reply.ok = link->ReadRecord(reply.record);
            return reply;
        },
        [this, then = std::move(then)](ConfigReply reply) {
            m_devConfig = reply.record;
            // A failed read leaves m_calibration as it was. then runs in both cases, so the
            // caller's next step does not depend on the reply.
            if (reply.ok) {
                hidvarnok::DecodeCalibration(m_devConfig, m_calibration);
                if (m_devConfig[1] != hidvarnok::kThermometerIdentity)
                    emit deviceMessage(tr("is not HidVarnok"));
            }
            then();
        });
}

void CThermometer::OnReadingTick()
{
    const int old = m_readTick;
    m_readTick = old + 1;
    // With an interval of 3, the ticks after a read find 1, 2 and 3, and the third starts the next
    // read. While a read is under way the count goes on growing, so an overdue read starts at the
    // first tick after it ends.
    if (old < m_settings.readInterval || m_busy)
        return;
    // 1 rather than 0, because this tick already counts towards the next interval.
    m_readTick = 1;
    m_busy = true;
    Post<double>([link = m_link] { return link->ReadTemp(); },
                 [this](double celsius) {
                     m_busy = false;
                     TakeReading(celsius);
                 });
}

void CThermometer::TakeReading(double celsius)
{
    // These two values mean the thermometer is lost; a zero reply is still an answer and only
    // counts as a step without a reading.
    if (celsius == hidvarnok::kNotSent || celsius == hidvarnok::kNotRead) {
        Lose();
        return;
    }
    const bool valid = celsius != hidvarnok::kZeroReply;
    // Comes before the return for invalid replies, because the freshness has to hear of those
    // steps too.
    if (m_freshness.StepEnded(valid)) {
        emit readingStaleChanged(ReadingStale());
        if (ReadingStale())
            Tell(m_alarms.NoReadingArrives(AlarmRule(), m_settings.clock()));
    }
    // Two zero bytes are no temperature: nothing to show, count or record.
    if (!valid)
        return;

    // Every value shown, logged or sent derives from this one in degrees
    // Celsius through DisplayValue, so all of them agree to the last bit.
    const double inCelsius =
        hidvarnok::CelsiusOf(hidvarnok::ToDisplayUnit(celsius, m_settings.unitCelsius, m_calibration),
                             m_settings.unitCelsius);
    // The calibration is already in inCelsius through ToDisplayUnit, so nothing further down may
    // add it again.
    m_curTemp = hidvarnok::DisplayValue(inCelsius, m_settings.unitCelsius);
    // The statistics are kept in the unit shown, unlike the history, so a change of unit has to go
    // through ConvertTo.
    hidvarnok::FoldStatistics(m_statistics, m_noReading, m_curTemp);
    ++m_readingsTaken;
    // Set before the signal and the events below, since MakeReading and Tell take the time from
    // this member.
    m_lastReadingTime = static_cast<qint64>(m_settings.clock());
    m_history.Add(m_lastReadingTime, inCelsius);
    emit statisticsChanged();
    emit reading(MakeReading(inCelsius));
    Tell(m_alarms.TakeReading(AlarmRule(), m_lastReadingTime, inCelsius));
}

hidvarnok::Reading CThermometer::MakeReading(double celsius) const
{
    hidvarnok::Reading r;
    r.id = m_id;
    r.name = Name().toStdString();
    r.location = m_location;
    r.when = m_lastReadingTime;
    r.celsius = celsius;
    // Absence is tested first: CurrentReading is empty for a lost thermometer too, which would
    // otherwise pass as NoReading.
    r.state = !m_present ? hidvarnok::ThermometerState::Lost
        : CurrentReading() ? hidvarnok::ThermometerState::Reading
                           : hidvarnok::ThermometerState::NoReading;
    r.unitCelsius = m_settings.unitCelsius;
    return r;
}

void CThermometer::Tell(std::vector<hidvarnok::AlarmEvent> events)
{
    for (hidvarnok::AlarmEvent& event : events) {
        event.id = m_id;
        event.name = Name().toStdString();
        event.location = m_location;
        event.band = Band();
        event.unitCelsius = m_settings.unitCelsius;
        // 0 stands for no valid reading; the member itself may still hold the time of an earlier
        // one.
        event.lastReading = m_noReading ? 0 : m_lastReadingTime;
        emit alarmEvent(event);
    }
}

std::vector<std::string> CThermometer::RuleNames() const
{
    // Built anew on each call, because Retarget can change the location and the slot.
    return {m_lastingName.toStdString(), m_location, SlotName().toStdString()};
}

bool CThermometer::HasOwnBand() const
{
    const hidvarnok::AlarmEntries* own = m_settings.alarms.For(RuleNames());
    // Own entries that set only hold times or a hysteresis do not count. One limit is enough, as
    // it replaces the whole band in Apply.
    return own && (own->lower || own->upper);
}

void CThermometer::AlarmTick()
{
    Tell(m_alarms.Tick(AlarmRule(), m_settings.clock()));
}

bool CThermometer::Acknowledge(const std::string& by)
{
    std::vector<hidvarnok::AlarmEvent> events = m_alarms.Acknowledge(m_settings.clock(), by);
    // Noted before the move, after which the contents of events can no longer be relied on.
    const bool any = !events.empty();
    Tell(std::move(events));
    return any;
}

bool CThermometer::Silence(std::int64_t until, const std::string& by)
{
    const std::int64_t now = m_settings.clock();
    // 0 is let through as a special value; another end has to lie in the future: at 1000, 1000 is
    // refused and 1001 accepted.
    if (until != 0 && until <= now)
        return false;
    Tell(m_alarms.Silence(AlarmRule(), now, until, by));
    return true;
}

void CThermometer::CarryAlarmState(const hidvarnok::SavedAlarms& saved)
{
    for (const auto& [condition, by] : saved.acknowledged)
        m_alarms.CarryAcknowledgement(condition, by);
    m_alarms.CarryOutside(saved.outside);
    // A silence that has run out since it was saved is dropped. The test also keeps a saved 0 from
    // reaching Silence, which would accept it.
    if (saved.silencedUntil > m_settings.clock())
        Silence(saved.silencedUntil, saved.silencedBy);
}

void CThermometer::Lose()
{
    m_curTemp = 0.0;
    // Cleared before the signals below, so a slot that asks for CurrentReading meanwhile gets
    // nothing.
    m_present = false;
    ForgetReadingAge();
    Tell(m_alarms.Lose(AlarmRule(), m_settings.clock()));
    // The close takes its turn as a job like other work on the link; lost goes out without waiting
    // for it.
    Post<bool>(
        [link = m_link] {
            link->Close();
            return true;
        },
        [](bool) {});
    emit lost();
}

void CThermometer::ForgetReadingAge()
{
    if (m_freshness.Forget())
        emit readingStaleChanged(false);
}

std::optional<double> CThermometer::CurrentReading() const
{
    // Lose sets m_curTemp to 0.0, which could pass for a temperature, so callers get no value at
    // all instead.
    if (!m_present || m_noReading || ReadingStale())
        return std::nullopt;
    return m_curTemp;
}

void CThermometer::ConvertTo(bool celsius)
{
    if (m_noReading)
        return;
    // Converts in place and expects the values in the other unit. A second call with the same
    // target would convert again: 20 becomes 68, then 154.4.
    for (double* value : {&m_curTemp, &m_statistics.max, &m_statistics.min, &m_statistics.avg})
        *value = hidvarnok::ConvertUnit(*value, celsius);
    // Shown again, not folded in again: the same readings keep the same
    // average in either unit.
    emit statisticsChanged();
}

void CThermometer::WriteCalibration(int tenths, std::function<void(CalibrationResult)> done)
{
    if (tenths < hidvarnok::kLowestCalibrationTenths || tenths > hidvarnok::kHighestCalibrationTenths) {
        // Here done runs before WriteCalibration returns; the other results arrive later, from the
        // job's callback.
        done(CalibrationResult::OutOfRange);
        return;
    }
    // The second byte of the last record read is passed on, so ReadConfig has to have filled
    // m_devConfig before.
    const auto parameters = hidvarnok::EncodeCalibration(tenths, m_devConfig[1]);
    Post<bool>([link = m_link, parameters] { return link->WriteRecord(parameters); },
               [this, tenths, done = std::move(done)](bool ok) {
                   // Taken over only once the write succeeded, so readings keep the old
                   // calibration after a failure; -5 tenths become -0.5.
                   if (ok)
                       m_calibration = tenths / 10.0;
                   done(ok ? CalibrationResult::Written : CalibrationResult::Failed);
               });
}

void CThermometer::OnSaveTick()
{
    // TickDue stands first so that each tick is counted, even while there is no current reading to
    // save.
    if (hidvarnok::TickDue(m_saveTick, m_settings.saveInterval) && !m_noReading && !ReadingStale())
        Save();
}

void CThermometer::Save()
{
    m_log.m_saveItems = m_settings.saveItems;
    // Has to run before the Add below: it may begin a new file and change m_saveFile, the name the
    // row is queued under.
    const std::string row = m_log.NextRow(m_curTemp, m_settings.unitCelsius, std::time(nullptr));
    ++m_logRowsAdded;
    m_logWriter.Add(LogDir(), m_log.m_saveFile, row);
}

void CThermometer::LogWritten(const hidvarnok::CLogWriter::Report& report)
{
    // added replaces the member as a running total, while written is summed over the reports. A
    // failed report counts once, however many rows it concerns.
    m_logRowsReported = report.added;
    m_logRowsWritten += report.written;
    if (!report.ok)
        ++m_logRowsFailed;
    emit logSaved(report.ok, QString::fromStdString(report.error));
}
