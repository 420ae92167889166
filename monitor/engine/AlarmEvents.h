// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm events of one thermometer: one tracker per thermometer turns its
// readings and the engine's found / lost / stale news into events, and every
// output that alarms (e-mail, notifications, the web's states, metrics, push
// alerts) takes them from here. The band rule and the alarms' lifecycle live
// here and only here.
#pragma once

#include "Reading.h"
#include "SettingsTable.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace hidvarnok {

// The alarm band in degrees Celsius; a side without a limit is no alarm.
struct BandCelsius {
    std::optional<double> lower;
    std::optional<double> upper;
};

// Outside: above upper or below lower; a limit itself is inside.
bool OutsideBand(double celsius, const BandCelsius& band);

// The band narrowed by margin on each side that has a limit: a reading
// inside it is "inside by more than margin".
BandCelsius Narrowed(const BandCelsius& band, double margin);

// One thermometer's alarm rule, starting at the defaults of [Alarms]. Times in
// seconds, temperatures in degrees Celsius (the hysteresis in kelvin).
struct AlarmRule {
    BandCelsius band;
    double hysteresis = DefaultAlarmNumber("Hysteresis");
    // Outside this long before it fires, inside this long before it resolves.
    int holdSeconds = static_cast<int>(DefaultAlarmNumber("Hold"));
    int lostHoldSeconds = static_cast<int>(DefaultAlarmNumber("LostHold"));  // lost this long before Lost fires
    // Stale this long before NoReading fires.
    int noReadingHoldSeconds = static_cast<int>(DefaultAlarmNumber("NoReadingHold"));
    int reminderMinutes = static_cast<int>(DefaultAlarmNumber("Reminder"));  // 0: no reminders
    // OutsideTooLong at this many minutes outside over 24 h; 0: no such rule.
    int outsideMinutesLimit = static_cast<int>(DefaultAlarmNumber("OutsideMinutes"));
    // Readings further apart than this count nothing outside between them
    // (a thermometer that was away was not seen outside).
    int longestGapSeconds = 120;
};

// "2.00 to 8.00 C", "up to -15.00 C", "from 2.00 C", "none": the band in the unit shown.
std::string BandText(const BandCelsius& band, bool unitCelsius);
// "40 s", "12 min", "3 h 05 min": how long an alarm lasted.
std::string DurationText(std::int64_t seconds);

// Each alarm has one lifecycle: inside -> pending (the condition holds, its
// hold time is not over yet: no event) -> firing (OutsideBand, Lost,
// NoReading, OutsideTooLong) -> resolved (InsideBand, Found, ReadingAgain,
// InsideLongEnough). While firing, Reminder events repeat until the alarm
// resolves or is acknowledged.
enum class AlarmEventKind {
    OutsideBand,       // firing: outside the band for its hold time
    InsideBand,        // resolved: back inside by more than the hysteresis for the hold time
    Lost,              // firing: the thermometer stopped answering
    Found,             // resolved: it answers again after a loss
    NoReading,         // firing: it answers, but no reading arrives (the stale rule)
    ReadingAgain,      // resolved: a reading arrives again after NoReading
    Reminder,          // the alarm `condition` still fires, unacknowledged
    Acknowledged,      // someone (`by`) acknowledged the firing alarm `condition`
    Silenced,          // the thermometer's alarms are silent until `until` (0: the silence ended)
    OutsideTooLong,    // firing: the minutes outside over the last 24 h reached the rule's limit
    InsideLongEnough,  // resolved: they fell below it again
};

// "outside_band", "inside_band", "lost", "found", "no_reading", "reading_again",
// "reminder", "acknowledged", "silenced", "outside_too_long", "inside_long_enough".
const char* AlarmEventName(AlarmEventKind kind);

// The four firing kinds, each the condition of one lifecycle.
constexpr std::array<AlarmEventKind, 4> kAlarmConditions{AlarmEventKind::OutsideBand, AlarmEventKind::Lost,
                                                         AlarmEventKind::NoReading, AlarmEventKind::OutsideTooLong};
// The resolution of a firing kind: InsideBand for OutsideBand, and so on.
AlarmEventKind ResolutionOf(AlarmEventKind condition);
// Whether kind fires (one of kAlarmConditions) or resolves one.
bool Fires(AlarmEventKind kind);
bool Resolves(AlarmEventKind kind);

struct AlarmEvent {
    AlarmEventKind kind = AlarmEventKind::Lost;
    int id = -1;
    std::string name;
    std::string location;
    std::int64_t when = 0;          // seconds since the epoch
    std::optional<double> celsius;  // the reading that made it, for band events
    BandCelsius band;               // the band in force
    bool above = false;             // OutsideBand, InsideBand: above the band (else below)
    bool unitCelsius = true;        // the unit shown now
    std::int64_t lastReading = 0;   // NoReading: when the last valid reading came; 0: none since found
    // Reminder, Acknowledged and every resolution: the firing kind it concerns
    // (OutsideBand, Lost, NoReading or OutsideTooLong); else the event's own kind.
    AlarmEventKind condition = AlarmEventKind::Lost;
    std::int64_t since = 0;            // when the condition began (the start of the pending spell)
    std::optional<double> peakCelsius; // InsideBand: the highest value above / lowest below the band
    std::string by;                    // Acknowledged, Silenced: who did it
    std::int64_t until = 0;            // Silenced: the silence's end, seconds since the epoch
    int minutesOutside24h = 0;         // minutes outside the band over the last 24 hours
    std::int64_t ended = 0;            // resolutions: when the condition ended (the excursion's end)
};

// A spell of time outside the band, seconds since the epoch.
struct OutsideSpell {
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool operator==(const OutsideSpell& other) const { return from == other.from && to == other.to; }
};

// Where one alarm of a thermometer is in its lifecycle.
enum class AlarmPhase {
    Inside,      // the condition does not hold
    Pending,     // it holds, its hold time is not over: nothing told yet
    Firing,      // told (or due to be told when a silence ends)
    Recovering,  // firing, but the condition ended less than the hold time ago
};

// One thermometer's alarm state: what the engine tells it, each with the time
// it happened (seconds since the epoch), turned into the events that follow
// from it, in order. Nothing here reads a clock: the engine passes the time.
// The events carry kind, when, condition, since, ended, peakCelsius, celsius,
// band, above, by, until and minutesOutside24h; the engine adds who the
// thermometer is.
class CAlarmTracker
{
public:
    // A valid reading against the rule in force (the rule may change between
    // readings). Before the first reading the temperature counts as inside.
    std::vector<AlarmEvent> TakeReading(const AlarmRule& rule, std::int64_t now, double celsius);
    // The stale rule: a thermometer that answers gives no reading.
    std::vector<AlarmEvent> NoReadingArrives(const AlarmRule& rule, std::int64_t now);
    // A loss ends a stale spell; a find ends a loss.
    std::vector<AlarmEvent> Lose(const AlarmRule& rule, std::int64_t now);
    std::vector<AlarmEvent> Find(const AlarmRule& rule, std::int64_t now);
    // The passing of time with no news: holds that end, reminders, a silence
    // that ends, minutes outside that age out of the 24 hours.
    std::vector<AlarmEvent> Tick(const AlarmRule& rule, std::int64_t now);

    // Acknowledges every firing alarm: no more reminders for them. Empty when
    // none fires (or each is acknowledged already).
    std::vector<AlarmEvent> Acknowledge(std::int64_t now, const std::string& by);
    // Silent until `until` (0 or a time gone: the silence ends): no firing
    // and no reminder is told meanwhile; an alarm still firing when it ends
    // is told then.
    std::vector<AlarmEvent> Silence(const AlarmRule& rule, std::int64_t now, std::int64_t until, const std::string& by);

    // After a restart: what was acknowledged before. It holds for the first
    // firing of that condition, unless the condition is seen to have ended first.
    void CarryAcknowledgement(AlarmEventKind condition, const std::string& by);
    // After a restart: the spells outside of the 24 hours before it, so the
    // minutes outside (and their rule) go on from where they were. Before
    // the first reading.
    void CarryOutside(const std::vector<OutsideSpell>& spells);

    AlarmPhase Phase(AlarmEventKind condition) const { return Of(condition).phase; }
    bool Firing(AlarmEventKind condition) const;
    bool AnyFiring() const;
    // The band alarm is firing or recovering: the temperature is (still) out.
    bool Outside() const { return Firing(AlarmEventKind::OutsideBand); }
    // The band alarm's excursion (firing or pending) is above the band, else below.
    bool Above() const { return Of(AlarmEventKind::OutsideBand).above; }
    std::int64_t Since(AlarmEventKind condition) const { return Of(condition).since; }
    // Who acknowledged the firing condition; empty: nobody (yet).
    const std::string& AcknowledgedBy(AlarmEventKind condition) const { return Of(condition).acknowledgedBy; }
    std::int64_t SilencedUntil() const { return m_silencedUntil; }
    const std::string& SilencedBy() const { return m_silencedBy; }
    // Seconds the readings were outside the band over the 24 hours before now.
    std::int64_t SecondsOutside24h(std::int64_t now) const;
    int MinutesOutside24h(std::int64_t now) const { return static_cast<int>(SecondsOutside24h(now) / 60); }
    // The spells outside, oldest first; none ended more than 24 h before the last reading or tick.
    const std::deque<OutsideSpell>& OutsideSpells() const { return m_outside; }
    // Every second outside counted since start, carried spells not among them:
    // it only grows, so a change of it tells there is more to keep.
    std::int64_t SecondsOutsideCounted() const { return m_outsideCounted; }

private:
    struct Lifecycle {
        AlarmPhase phase = AlarmPhase::Inside;
        std::int64_t since = 0;          // the condition began
        std::int64_t recoveringSince = 0;
        std::int64_t lastNotice = 0;     // the firing or the last reminder was told
        bool told = false;               // the firing was told (not held back by a silence)
        bool above = false;
        std::optional<double> peak;
        std::string acknowledgedBy;
        std::string carriedAcknowledgement;  // from before a restart
    };
    Lifecycle& Of(AlarmEventKind condition);
    const Lifecycle& Of(AlarmEventKind condition) const;
    bool Silenced(std::int64_t now) const { return m_silencedUntil > now; }
    AlarmEvent Event(AlarmEventKind kind, AlarmEventKind condition, std::int64_t now) const;
    // The condition holds (now) or not; hold: its hold time for either way,
    // resolveAtOnce: it ends without a recovering spell.
    void Drive(AlarmEventKind condition, bool holds, bool endsIt, std::int64_t now, int hold, bool resolveAtOnce,
               std::vector<AlarmEvent>& events);
    void Fire(AlarmEventKind condition, std::int64_t now, std::vector<AlarmEvent>& events);
    void Resolve(AlarmEventKind condition, std::int64_t now, std::int64_t ended, std::vector<AlarmEvent>& events);
    void Remind(const AlarmRule& rule, std::int64_t now, std::vector<AlarmEvent>& events);
    void AddOutside(const AlarmRule& rule, std::int64_t now, bool outside);
    void DriveTooLong(const AlarmRule& rule, std::int64_t now, std::vector<AlarmEvent>& events);
    void EndSilence(std::int64_t now, std::vector<AlarmEvent>& events);

    std::array<Lifecycle, kAlarmConditions.size()> m_lifecycles;
    bool m_lost = false;
    bool m_stale = false;
    std::optional<double> m_lastCelsius;
    BandCelsius m_band;  // the band of the last reading
    std::int64_t m_lastReadingAt = 0;
    bool m_lastOutside = false;
    // Spells outside the band, oldest first, none older than 24 h.
    std::deque<OutsideSpell> m_outside;
    std::int64_t m_outsideCounted = 0;
    std::int64_t m_silencedUntil = 0;
    std::string m_silencedBy;
};

}  // namespace hidvarnok
