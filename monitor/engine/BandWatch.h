// Tells when the temperature crosses the edge of the alarm band, once per
// crossing, for the desktop notifications. Plain C++, no Qt.
#pragma once

namespace hidvarnok {

// The e-mail page's alarm band, in the display unit.
struct AlarmBand {
    double lower = 0.0;
    double upper = 0.0;
};

// Outside as in the e-mail Alarm mode: above upper or below lower; a limit
// itself is inside.
bool OutsideBand(double t, const AlarmBand& band);

class CBandWatch
{
public:
    enum class Crossing { None, Left, Returned };

    // Takes one reading against the band in force now. Before the first
    // reading the temperature counts as inside, so a first reading outside
    // is a crossing: the user learns that monitoring starts out of band.
    Crossing Update(double t, const AlarmBand& band);

private:
    bool m_outside = false;
};

}  // namespace hidvarnok
