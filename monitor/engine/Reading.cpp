// SPDX-License-Identifier: GPL-3.0-or-later
// See Reading.h.
#include "Reading.h"

#include "AcquisitionRules.h"

namespace hidvarnok {

double DisplayValue(double celsius, bool unitCelsius)
{
    return unitCelsius ? celsius : ConvertUnit(celsius, false);
}

double CelsiusOf(double displayValue, bool unitCelsius)
{
    return unitCelsius ? displayValue : ConvertUnit(displayValue, true);
}

const char* UnitLetter(bool unitCelsius)
{
    return unitCelsius ? "C" : "F";
}

}  // namespace hidvarnok
