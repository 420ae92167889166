// SPDX-License-Identifier: GPL-3.0-or-later
// The engine; see Acquisition.h.
#include "Acquisition.h"

#include "Config.h"
#include "DeviceLibrary.h"
#include "Thermometers.h"

#include <algorithm>
#include <iterator>
#include <set>

// One listing of the thermometers plugged in, each opened on a link of its
// own unless it is followed and present already.
struct CAcquisition::Detection {
    // Cut to kSlotCount entries by Detect(). Following all, an index here is the thermometer's
    // slot; following the chosen one, TakeChosen() numbers the slots anew over those that opened.
    std::vector<hidvarnok::ThermometerPlace> places;
    // Runs parallel to places, so links[i] belongs to places[i]. A null entry has two causes: the
    // place was present already and was not opened again, or opening it failed and the reason is
    // in problems.
    std::vector<std::shared_ptr<hidvarnok::CThermometerLink>> links;  // per place; null: not opened
    QStringList problems;
    bool accessDenied = false;
};

CAcquisition::CAcquisition(QObject* parent)
    : QObject(parent), m_timers([this](int id) { OnTimer(id); })
{
    // Before Add() below, which hands m_settings to the new thermometer.
    ApplyConfig(hidvarnok::Config());
    // Following the chosen thermometer, it is one from the start: its
    // statistics, counters and log carry on through losses and choices.
    m_chosenId = Add(std::string(), QString(), std::string()).Id();
}

CAcquisition::~CAcquisition() = default;

// Drops the thermometer the constructor made, so ids start at 0 again with the first one Follow()
// adds. With m_chosenId at -1, Chosen() is null until then.
void CAcquisition::FollowAll(const hidvarnok::CThermometerNames& names)
{
    m_followAll = true;
    m_names = names;
    m_thermometers.clear();
    m_chosenId = -1;
}

// An id is the position in m_thermometers. The range check also serves Chosen(), which passes -1
// while none is chosen.
CThermometer* CAcquisition::Thermometer(int id) const
{
    if (id < 0 || id >= static_cast<int>(m_thermometers.size()))
        return nullptr;
    return m_thermometers[static_cast<size_t>(id)].get();
}

// The id is the size before the push, so it stays equal to the position as long as entries are
// only appended. A lost thermometer therefore keeps its entry. Only FollowAll() empties the list,
// which is why it has to come before Start.
CThermometer& CAcquisition::Add(std::string location, QString lastingName, std::string folder)
{
    const int id = static_cast<int>(m_thermometers.size());
    auto owned = std::make_unique<CThermometer>(id, m_settings, std::move(location), std::move(lastingName),
                                                std::move(folder));
    // The lambdas below capture this reference. It stays valid when the vector grows, because the
    // vector moves the unique_ptr and not the thermometer it owns.
    CThermometer& t = *owned;
    m_thermometers.push_back(std::move(owned));
    connect(&t, &CThermometer::statisticsChanged, this, [this, id] { emit statisticsChanged(id); });
    connect(&t, &CThermometer::readingStaleChanged, this, [this, id](bool stale) { emit readingStaleChanged(id, stale); });
    connect(&t, &CThermometer::logSaved, this,
            [this, id](bool ok, const QString& error) { emit logSaved(id, ok, error); });
    connect(&t, &CThermometer::deviceMessage, this, [this, id](const QString& text) { emit deviceMessage(id, text); });
    // Connected before figuresChanged is tied to the same signal further down. Qt calls slots in
    // the order they were connected, so m_noDevice and the timers are up to date when the views
    // hear that the figures changed.
    connect(&t, &CThermometer::lost, this, [this, &t] { Lost(t); });
    connect(&t, &CThermometer::reading, this, &CAcquisition::reading);
    connect(&t, &CThermometer::alarmEvent, this, &CAcquisition::alarmEvent);
    // Connected after the relay above, so the outputs are told of the event before the state file
    // is written.
    connect(&t, &CThermometer::alarmEvent, this, [this](const hidvarnok::AlarmEvent& event) {
        // Whatever changes an acknowledgement or a silence is kept.
        if (event.kind == hidvarnok::AlarmEventKind::Acknowledged || event.kind == hidvarnok::AlarmEventKind::Silenced
            || hidvarnok::Resolves(event.kind))
            KeepAlarmState();
    });
    // m_outsideKept starts at 0 for a new id and is brought up to date by KeepAlarmState(). With
    // 120 seconds noted at the last write, a count of 179 writes nothing and a count of 180 writes
    // again.
    connect(&t, &CThermometer::reading, this, [this, &t] {
        // The minutes outside a minute at a time: a power cut loses less than one.
        if (t.Alarms().SecondsOutsideCounted() - m_outsideKept[t.Id()] >= 60)
            KeepAlarmState();
    });
    // For a thermometer first found after the state file was read. Those followed before that get
    // theirs in SetAlarmStateFile().
    CarryAlarmState(t);
    // A reading tells its own news; the log's counters go out with the next.
    connect(&t, &CThermometer::lost, this, &CAcquisition::figuresChanged);
    connect(&t, &CThermometer::readingStaleChanged, this, &CAcquisition::figuresChanged);
    connect(&t, &CThermometer::historyRestored, this, [this, id] {
        emit historyRestored(id);
        emit figuresChanged();
    });
    return t;
}

void CAcquisition::Start()
{
    // Now the save directory is known; following all, each one's history
    // is rebuilt when it is first found.
    for (const auto& t : m_thermometers)
        t->RestoreHistory(m_logReader);
    // Passing true makes this the one detection that may set m_noDevice and that reports the named
    // places without a thermometer.
    Detect(true);
    // Runs in both modes and also when nothing is being read, since its tick drives AlarmTick() as
    // well as the search.
    m_timers.SetTimer(kDetectionTimer, kSecondTimerPeriod);
    // Following all, the timers can run with nothing plugged in, as OnTimer() passes over absent
    // thermometers. Following the chosen one, reading starts from the callback in TakeChosen().
    if (m_followAll)
        StartReading();
    m_initDone = true;
}

void CAcquisition::Detect(bool atStart)
{
    // One listing at a time. The detection timer ticks each second and a listing may take longer,
    // so ticks that fall within one are dropped.
    if (m_detecting)
        return;
    m_detecting = true;
    // The job gets its own copy of these locations and so does not touch m_thermometers while it
    // runs.
    std::set<std::string> present;
    for (const auto& t : m_thermometers)
        if (t->Present())
            present.insert(t->Location());
    m_detector.Post<std::shared_ptr<Detection>>(
        this,
        [present] {
            auto detection = std::make_shared<Detection>();
            std::vector<std::string> problems;
            detection->places = hidvarnok::FindThermometers(problems);
            // As many as the device list has slots for.
            constexpr auto slotCount = static_cast<size_t>(hidvarnok::kSlotCount);
            // Has to run before the resize below, which discards the entries it names. It relies
            // on each of them having at least one path.
            for (size_t i = slotCount; i < detection->places.size(); ++i)
                problems.push_back(hidvarnok::LeftOutText(detection->places[i].paths.front()));
            if (detection->places.size() > slotCount)
                detection->places.resize(slotCount);
            for (const hidvarnok::ThermometerPlace& place : detection->places) {
                std::shared_ptr<hidvarnok::CThermometerLink> link;
                // A present thermometer already has a link in use, so no second one is opened to
                // the same place.
                if (!present.count(place.location)) {
                    link = std::make_shared<hidvarnok::CThermometerLink>();
                    std::string error;
                    if (!link->Open(place, error, &detection->accessDenied)) {
                        problems.push_back(error);
                        link.reset();
                    }
                }
                // Pushed for each place, null links included. Leaving one out would shift the
                // later links onto the wrong places.
                detection->links.push_back(std::move(link));
            }
            for (const std::string& text : problems)
                detection->problems << QString::fromStdString(text);
            return detection;
        },
        [this, atStart](std::shared_ptr<Detection> detection) {
            m_detecting = false;
            Detected(*detection, atStart);
        });
}

void CAcquisition::Detected(const Detection& detection, bool atStart)
{
    // Only the search at start has to set m_noDevice here. A later search for the chosen
    // thermometer runs because the flag is set already, and TakeChosen() clears it on success.
    if (m_followAll)
        TakeEvery(detection);
    else if (!TakeChosen(detection) && atStart)
        m_noDevice = true;  // searching at start
    // After TakeEvery(), since Follow() may just have added to m_nameProblems. Those texts are
    // added to each listing's problems, so they do not look like a change in SayProblems().
    SayProblems(detection.problems + m_nameProblems, detection.accessDenied);
    if (atStart)
        SayAbsent(detection);
}

void CAcquisition::SayAbsent(const Detection& detection)
{
    // Places match as Config.ini matches keys: in any ASCII case.
    const auto lowered = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    QStringList notes;
    for (const std::string& location : m_expected) {
        // Looks at the places listed, not at the links: a thermometer that is plugged in but could
        // not be opened counts as found, and its trouble is told by SayProblems().
        const bool found = std::any_of(detection.places.begin(), detection.places.end(), [&](const auto& place) {
            return lowered(place.location) == lowered(location);
        });
        if (!found)
            notes << QStringLiteral("no thermometer at %1 yet").arg(QString::fromStdString(location));
    }
    if (!notes.isEmpty())
        emit namedAbsent(notes);
}

void CAcquisition::SayProblems(const QStringList& problems, bool accessDenied)
{
    // m_problems is empty before the first call, which differs even from an empty list, so the
    // first detection is always reported. Later an empty list goes out once, when the last problem
    // is gone. A change of accessDenied alone is not reported.
    if (m_problems == problems)
        return;
    m_problems = problems;
    emit detectionProblems(problems, accessDenied);
}

// Slots are numbered over the opened places only. If the second of three places fails to open, the
// first and third become slots 0 and 1, so a slot can differ from the index in the listing.
bool CAcquisition::TakeChosen(const Detection& detection)
{
    // The device list's slots are the thermometers that opened, in the
    // listing's order; the first becomes current.
    std::vector<hidvarnok::ThermometerPlace> opened;
    std::shared_ptr<hidvarnok::CThermometerLink> first;
    for (size_t i = 0; i < detection.places.size(); ++i) {
        if (!detection.links[i])
            continue;
        if (!first)
            first = detection.links[i];
        opened.push_back(detection.places[i]);
    }
    // Leaves m_slots as the last successful listing filled it, and m_noDevice as it was.
    if (opened.empty())
        return false;
    m_slots = opened;
    // Cleared before the attachment is finished, so the next detection tick does not start another
    // search meanwhile.
    m_noDevice = false;
    emit devicesFound(static_cast<int>(opened.size()));
    // Not null in this mode, as the constructor added the one thermometer and only FollowAll()
    // removes it.
    CThermometer& chosen = *Chosen();
    chosen.Attach(first, opened.front().location, 0, [this, id = chosen.Id()] {
        emit thermometerFound(id);
        emit figuresChanged();
        emit settingsChanged();
        StartReading();
    });
    return true;
}

void CAcquisition::TakeEvery(const Detection& detection)
{
    for (size_t i = 0; i < detection.places.size(); ++i) {
        // Called even when there is no link, so a thermometer that could not be opened still gets
        // its id, name and folder, and one that is present gets its slot updated.
        CThermometer& t = Follow(static_cast<int>(i), detection.places[i].location);
        if (!detection.links[i])
            continue;
        t.Attach(detection.links[i], detection.places[i].location, static_cast<int>(i), [this, id = t.Id()] {
            emit thermometerFound(id);
            emit figuresChanged();
            if (id == m_chosenId)
                emit settingsChanged();
        });
    }
}

// The location is the identity: one that comes back at the same place gets its old entry, with its
// id and name, and only the slot is renewed. The same device in another place is a new
// thermometer.
CThermometer& CAcquisition::Follow(int slot, const std::string& location)
{
    for (const auto& t : m_thermometers) {
        if (t->Location() == location) {
            t->SetSlot(slot);
            return *t;
        }
    }
    std::string name = m_names.NameOf(location);
    // A name that another thermometer has already (a given name that is the
    // location of one the settings do not list) gives way, so that two
    // thermometers never share a folder, topic or sensor.
    const auto taken = [this](const std::string& candidate) {
        return std::any_of(m_thermometers.begin(), m_thermometers.end(),
                           [&candidate](const auto& t) { return t->LastingName().toStdString() == candidate; });
    };
    if (taken(name)) {
        // Tries the location first, then numbers from 2. If 1-1.2 was given the name "1-1.3" and
        // an unnamed thermometer then appears at 1-1.3, both its name and its location are taken,
        // so it becomes "1-1.3-2". The loop ends because only finitely many names are in use.
        std::string unique = location;
        for (int n = 2; taken(unique); ++n)
            unique = location + "-" + std::to_string(n);
        m_nameProblems << QStringLiteral("%1: the name %2 is another thermometer's already; it is called %3")
                              .arg(QString::fromStdString(location), QString::fromStdString(name),
                                   QString::fromStdString(unique));
        name = unique;
    }
    // The folder is made from the name as settled above, so a name that gave way changes the
    // folder too.
    CThermometer& added = Add(location, QString::fromStdString(name), hidvarnok::ThermometerFolder(name));
    added.RestoreHistory(m_logReader);
    // The first one listed is shown until another is chosen.
    if (m_chosenId < 0)
        m_chosenId = added.Id();
    return added;
}

void CAcquisition::Lost(CThermometer& thermometer)
{
    // Following the chosen one, m_noDevice makes the detection timer search again, and
    // TakeChosen() restarts the reading. Following all, the timers go on for the others and the
    // search runs on each tick anyway.
    if (!m_followAll) {
        StopReading();
        m_noDevice = true;
    }
    emit thermometerLost(thermometer.Id());
}

void CAcquisition::OnTimer(int id)
{
    switch (id) {
    case kReadingTimer:
        // Following every thermometer, one that is lost waits for the
        // detection; following the chosen one, the timers stop with a loss,
        // and a read without a thermometer is its loss.
        for (const auto& t : m_thermometers)
            if (!m_followAll || t->Present())
                t->OnReadingTick();
        break;
    case kSaveTimer:
        for (const auto& t : m_thermometers)
            if (!m_followAll || t->Present())
                t->OnSaveTick();
        break;
    case kEmailTimer: {
        const bool anyReading = std::any_of(m_thermometers.begin(), m_thermometers.end(),
                                            [](const auto& t) { return !t->NoReading(); });
        // TickDue() stands first in the condition so that it is called on each tick, whether or
        // not there is a reading yet.
        if (hidvarnok::TickDue(m_emailTick, m_emailInterval) && anyReading)
            emit emailDue();
        break;
    }
    case kDetectionTimer:
        // Following every thermometer, they may come at any time.
        if (m_noDevice || m_followAll)
            Detect(false);
        // Every second, read or not: the holds of lost thermometers end,
        // reminders come due.
        for (const auto& t : m_thermometers)
            t->AlarmTick();
        break;
    default:
        break;
    }
}

void CAcquisition::StartReading()
{
    m_timers.SetTimer(kReadingTimer, kSecondTimerPeriod);
    m_timers.SetTimer(kSaveTimer, kSecondTimerPeriod);
    emit readingStateChanged(true);
}

// Leaves the detection timer running, so alarm holds and reminders go on while reading is stopped.
void CAcquisition::StopReading()
{
    m_timers.KillTimer(kReadingTimer);
    m_timers.KillTimer(kSaveTimer);
    emit readingStateChanged(false);
}

// The index means different things: following all it is a thermometer's id, otherwise a slot in
// m_slots. Calls before Start() has finished and negative indexes are ignored.
void CAcquisition::SelectDevice(int index)
{
    if (!m_initDone || index < 0)
        return;
    if (m_followAll) {
        if (Thermometer(index)) {
            m_chosenId = index;
            emit calibrationRead();
        }
        return;
    }
    if (index >= static_cast<int>(m_slots.size()))
        return;
    // The same CThermometer is pointed at another place, so its id does not change with the
    // choice.
    Chosen()->Retarget(m_slots[static_cast<size_t>(index)], index, [this] { emit calibrationRead(); });
}

void CAcquisition::StartEmailTimer(int period)
{
    // A second call changes nothing, not even the period. To use another period, call
    // StopEmailTimer() first.
    if (m_emailTimerOn)
        return;
    m_emailTimerOn = true;
    m_timers.SetTimer(kEmailTimer, period);
}

void CAcquisition::StopEmailTimer()
{
    if (!m_emailTimerOn)
        return;
    m_emailTimerOn = false;
    m_timers.KillTimer(kEmailTimer);
}

void CAcquisition::SetUnit(bool celsius)
{
    if (celsius == m_settings.unitCelsius)
        return;
    m_settings.unitCelsius = celsius;
    for (const auto& t : m_thermometers)
        t->ConvertTo(celsius);
    emit figuresChanged();
}

void CAcquisition::SetAlarmBand(double lower, double upper)
{
    m_settings.alarmLower = lower;
    m_settings.alarmUpper = upper;
}

// Takes the first name in RuleNames() that is not empty, so the order of that list decides.
std::string CAcquisition::RuleName(int id) const
{
    const CThermometer* t = Thermometer(id);
    if (!t)
        return {};
    for (const std::string& name : t->RuleNames())
        if (!name.empty())
            return name;
    return {};
}

std::string CAcquisition::SetOwnBand(int id, std::optional<double> lower, std::optional<double> upper)
{
    const std::string name = RuleName(id);
    // Also guards the next line: an id without a thermometer gives an empty name, so
    // Thermometer(id) is not null below.
    if (name.empty())
        return {};
    hidvarnok::AlarmEntries& entries = m_settings.alarms.EntriesOf(Thermometer(id)->RuleNames());
    // The flag marks a side without a limit, and the 0.0 beside it is then only a filler. A lower
    // limit of 2.0 with no upper one gives {false, 2.0} and {true, 0.0}.
    auto limit = [](std::optional<double> value) {
        return value ? hidvarnok::AlarmEntries::Limit{false, *value} : hidvarnok::AlarmEntries::Limit{true, 0.0};
    };
    entries.lower = limit(lower);
    entries.upper = limit(upper);
    emit figuresChanged();
    return name;
}

bool CAcquisition::Acknowledge(int id, const std::string& by)
{
    CThermometer* t = Thermometer(id);
    return t && t->Acknowledge(by);
}

bool CAcquisition::Silence(int id, std::int64_t until, const std::string& by)
{
    CThermometer* t = Thermometer(id);
    return t && t->Silence(until, by);
}

void CAcquisition::SetAlarmStateFile(std::filesystem::path file)
{
    m_alarmStateFile = std::move(file);
    std::string error;
    // Replaces whatever was still waiting. Entries for thermometers already followed are handed
    // out below; the others wait in m_carriedAlarms until Add() meets their name.
    m_carriedAlarms = hidvarnok::LoadAlarmStates(m_alarmStateFile, &error);
    if (!error.empty())
        emit alarmStateProblem(QString::fromStdString(error));
    for (const auto& t : m_thermometers)
        CarryAlarmState(*t);
}

void CAcquisition::CarryAlarmState(CThermometer& thermometer)
{
    const auto carried = m_carriedAlarms.find(thermometer.Name().toStdString());
    if (carried == m_carriedAlarms.end())
        return;
    // Copied, because erasing invalidates the iterator. Once the entry is gone, KeepAlarmState()
    // takes this thermometer's state from its own tracker and no longer from what was carried.
    const hidvarnok::SavedAlarms saved = carried->second;
    m_carriedAlarms.erase(carried);
    thermometer.CarryAlarmState(saved);
}

void CAcquisition::KeepAlarmState()
{
    if (m_alarmStateFile.empty())
        return;
    // In seconds, on the same clock as the readings. With the clock at 1000000 the limit is
    // 913600: a spell that ended at 913600 is dropped, one that ended at 913601 is kept whole,
    // however early it began.
    const std::int64_t dayAgo = m_settings.clock() - 24 * 3600;
    const auto recent = [dayAgo](const auto& spells) {
        std::vector<hidvarnok::OutsideSpell> kept;
        std::copy_if(spells.begin(), spells.end(), std::back_inserter(kept),
                     [dayAgo](const hidvarnok::OutsideSpell& spell) { return spell.to > dayAgo; });
        return kept;
    };
    // What was carried for thermometers not seen yet stays, while it is of
    // the last day.
    hidvarnok::AlarmStates states;
    // Each entry is taken by value, so trimming its spells for the file leaves m_carriedAlarms as
    // it was read.
    for (auto [name, saved] : m_carriedAlarms) {
        saved.outside = recent(saved.outside);
        if (!saved.acknowledged.empty() || saved.silencedUntil > 0 || !saved.outside.empty())
            states[name] = std::move(saved);
    }
    // After the carried entries, so where a name is in both, the live state replaces the carried
    // one.
    for (const auto& t : m_thermometers) {
        const hidvarnok::CAlarmTracker& alarms = t->Alarms();
        hidvarnok::SavedAlarms saved;
        // An acknowledgement is kept only while its condition still fires; one that has resolved
        // has nothing left to hold back.
        for (const hidvarnok::AlarmEventKind condition : hidvarnok::kAlarmConditions)
            if (alarms.Firing(condition) && !alarms.AcknowledgedBy(condition).empty())
                saved.acknowledged.emplace_back(condition, alarms.AcknowledgedBy(condition));
        saved.silencedUntil = alarms.SilencedUntil();
        saved.silencedBy = alarms.SilencedBy();
        saved.outside = recent(alarms.OutsideSpells());
        // The mark that the check on each reading in Add() measures its 60 seconds from.
        m_outsideKept[t->Id()] = alarms.SecondsOutsideCounted();
        // The states are built anew on each call, so a thermometer with nothing to keep is simply
        // left out and its earlier entry is not carried on.
        if (!saved.acknowledged.empty() || saved.silencedUntil > 0 || !saved.outside.empty())
            states[t->Name().toStdString()] = std::move(saved);
    }
    std::string error;
    if (!hidvarnok::SaveAlarmStates(m_alarmStateFile, states, &error))
        emit alarmStateProblem(QString::fromStdString(error));
}

void CAcquisition::WriteCalibration(int tenths, std::function<void(CalibrationResult)> done)
{
    CThermometer* chosen = Chosen();
    // Without a thermometer done() runs before this method returns, so a caller must be ready for
    // the answer at once.
    if (!chosen) {
        done(CalibrationResult::Failed);
        return;
    }
    const bool wasReading = m_timers.IsRunning(kReadingTimer);
    // Only the reading timer is stopped. The save timer is left alone because the callback below
    // reads it as the sign that reading is still wanted.
    m_timers.KillTimer(kReadingTimer);
    chosen->WriteCalibration(tenths, [this, wasReading, done = std::move(done)](CalibrationResult result) {
        // Not when Stop or the loss of the thermometer came in between: both
        // stopped the save timer too.
        if (wasReading && m_timers.IsRunning(kSaveTimer))
            m_timers.SetTimer(kReadingTimer, kSecondTimerPeriod);
        done(result);
    });
}

// m_slots is filled only by TakeChosen(), so following all this gives an empty string for any
// index.
std::string CAcquisition::SlotLocation(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_slots.size()))
        return {};
    return m_slots[static_cast<size_t>(index)].location;
}

bool CAcquisition::DeviceBusy() const
{
    // A detection counts from the moment it is posted until its result is picked up, even when no
    // thermometer is followed.
    return m_detecting
        || std::any_of(m_thermometers.begin(), m_thermometers.end(), [](const auto& t) { return t->DeviceBusy(); });
}

bool CAcquisition::LogBusy() const
{
    return std::any_of(m_thermometers.begin(), m_thermometers.end(), [](const auto& t) { return t->LogBusy(); });
}

bool CAcquisition::HistoryBusy() const
{
    return std::any_of(m_thermometers.begin(), m_thermometers.end(),
                       [](const auto& t) { return t->HistoryRestoring(); });
}

std::vector<hidvarnok::CLogWriter::Leftover> CAcquisition::FinishLog(std::chrono::milliseconds wait)
{
    // The timers go first, so that no tick adds rows while the writers are finishing.
    m_timers.KillTimer(kReadingTimer);
    m_timers.KillTimer(kSaveTimer);
    // Every writer makes its last try at once; a stalled disk costs the
    // wait once, not once per thermometer.
    for (const auto& t : m_thermometers)
        t->BeginFinishLog();
    // One point in time shared by all the thermometers, so what the first one uses up is no longer
    // there for the next.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::vector<hidvarnok::CLogWriter::Leftover> leftovers;
    for (const auto& t : m_thermometers) {
        hidvarnok::CLogWriter::Leftover leftover = t->FinishLog(wait, deadline);
        // A writer that got everything out gives no entry, so an empty result means that no rows
        // were left over.
        if (!leftover.rows.Empty())
            leftovers.push_back(std::move(leftover));
    }
    return leftovers;
}

// Only stores the settings. Unlike SetUnit(), it converts no values the thermometers hold and
// emits nothing. The rules in m_settings.alarms and the clock are not part of it.
void CAcquisition::ApplyConfig(const hidvarnok::Config& config)
{
    m_settings.unitCelsius = config.m_unitCelsius;
    m_settings.readInterval = config.m_readInterval;
    m_settings.saveDir = config.m_saveDir;
    m_settings.saveItems = config.m_saveItems;
    m_settings.saveInterval = config.m_saveInterval;
    m_settings.alarmLower = config.m_lower;
    m_settings.alarmUpper = config.m_upper;
    m_emailInterval = config.m_emailInterval;
}

// Does not write the alarm band or the e-mail interval, though ApplyConfig() reads them; in the
// caller's config those fields keep the values they had.
void CAcquisition::FillConfig(hidvarnok::Config& config) const
{
    config.m_unitCelsius = m_settings.unitCelsius;
    config.m_readInterval = m_settings.readInterval;
    config.m_saveDir = m_settings.saveDir;
    config.m_saveItems = m_settings.saveItems;
    config.m_saveInterval = m_settings.saveInterval;
}
