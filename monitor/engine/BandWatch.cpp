// The band-crossing decision; see BandWatch.h.
#include "BandWatch.h"

namespace hidvarnok {

bool OutsideBand(double t, const AlarmBand& band)
{
    return t > band.upper || t < band.lower;
}

CBandWatch::Crossing CBandWatch::Update(double t, const AlarmBand& band)
{
    const bool outside = OutsideBand(t, band);
    if (outside == m_outside)
        return Crossing::None;
    m_outside = outside;
    return outside ? Crossing::Left : Crossing::Returned;
}

}  // namespace hidvarnok
