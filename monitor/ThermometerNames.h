// The lasting name of a thermometer: where it is plugged, or the name that
// Config.ini's section [Thermometers] gives that place ("1-1.2=Freezer A").
// Everything that tells thermometers apart for long (the service's lines,
// the metrics label "thermometer", the log folders, the e-mail reports, any
// publisher) uses this one name.
#pragma once

#include "IniFile.h"

#include <string>

namespace hidvarnok {

inline constexpr char kThermometersSection[] = "Thermometers";

// The name given to location in [Thermometers], else location itself.
std::string ThermometerName(const CIniFile& ini, const std::string& location);

// The folder under the save directory that holds the thermometer's log
// files: the name, with "/" (a device node, a HID physical path) turned into
// "_" so that it stays one folder.
std::string ThermometerFolder(const std::string& name);

}  // namespace hidvarnok
