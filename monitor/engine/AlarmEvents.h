// The alarm events of one thermometer: one tracker per thermometer turns its
// readings and the engine's found / lost / stale news into events, and every
// output that alarms (e-mail, notifications, the web's states, metrics, push
// alerts) takes them from here. The band rule lives here and only here.
#pragma once

#include "Reading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hidvarnok {

// The alarm band in degrees Celsius.
struct BandCelsius {
    double lower = 0.0;
    double upper = 0.0;
};

// Outside: above upper or below lower; a limit itself is inside.
bool OutsideBand(double celsius, const BandCelsius& band);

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

// "outside_band", "inside_band", "lost", "found", "no_reading", "reading_again".
const char* AlarmEventName(AlarmEventKind kind);

struct AlarmEvent {
    AlarmEventKind kind = AlarmEventKind::Lost;
    int id = -1;
    std::string name;
    std::string location;
    std::int64_t when = 0;          // seconds since the epoch
    std::optional<double> celsius;  // the reading that made it, for band events
    BandCelsius band;               // the band in force
    bool above = false;             // OutsideBand: above the band (else below)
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
};

// One thermometer's alarm state: what the engine tells it, turned into the
// events that follow from it, in order.
class CAlarmTracker
{
public:
    // A valid reading against the band in force. ReadingAgain when it ends
    // a NoReading; OutsideBand / InsideBand on a crossing of the band (before
    // the first reading the temperature counts as inside, so a first reading
    // outside tells that monitoring starts out of band).
    std::vector<AlarmEventKind> TakeReading(double celsius, const BandCelsius& band);
    // The stale rule: a thermometer that answers gives no reading.
    std::vector<AlarmEventKind> NoReadingArrives();
    // A loss ends a stale spell without an event; Found only after a loss.
    std::vector<AlarmEventKind> Lose();
    std::vector<AlarmEventKind> Find();
    bool Outside() const { return m_outside; }

private:
    bool m_outside = false;
    bool m_stale = false;
    bool m_lost = false;
};

}  // namespace hidvarnok
