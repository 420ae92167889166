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

enum class AlarmEventKind {
    OutsideBand,   // a reading left the band (or the first reading lies outside it)
    InsideBand,    // a reading came back inside
    Lost,          // the thermometer stopped answering
    Found,         // it answers again after a loss
    NoReading,     // it answers, but no reading arrives (the stale rule)
    ReadingAgain,  // a reading arrives again after NoReading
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
