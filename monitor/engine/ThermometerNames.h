// SPDX-License-Identifier: GPL-3.0-or-later
// The lasting name of a thermometer: where it is plugged, or the name that
// Config.ini's section [Thermometers] gives that place ("1-1.2=Freezer A").
// Everything that tells thermometers apart for long (the service's lines,
// the metrics label "thermometer", the log folders, the e-mail reports, any
// publisher) uses this one name, and the forms below turn it into a folder,
// an MQTT topic level and a Home Assistant id. Each form is one-to-one: two
// different texts never give one folder, one topic or one id.
#pragma once

#include "IniFile.h"

#include <map>
#include <string>
#include <vector>

namespace hidvarnok {

inline constexpr char kThermometersSection[] = "Thermometers";

// The names of [Thermometers], checked. A name that cannot be used is
// refused, and its thermometer keeps its location as its name: a name with a
// control character (tab, CR, DEL, U+0085 ...) or bytes that are not UTF-8,
// a name whose folder would be longer than a file name may be, a name that is
// another entry's location, and the names that two or more entries share.
class CThermometerNames
{
public:
    CThermometerNames() = default;
    explicit CThermometerNames(const CIniFile& ini);

    // One line per refusal, naming the entries
    // ("[Thermometers]: 1-1.2=Twin and 1-1.3=Twin give the same name; both use their location").
    const std::vector<std::string>& Problems() const { return m_problems; }
    // The name given to location, else the location itself.
    std::string NameOf(const std::string& location) const;
    // The locations of the entries that give a name, as the file spells
    // them, in file order.
    const std::vector<std::string>& Locations() const { return m_locations; }

private:
    std::map<std::string, std::string> m_names;  // by location in ASCII lower case, as Config.ini matches keys
    std::vector<std::string> m_problems;
    std::vector<std::string> m_locations;
};

// The folder under the save directory that holds the thermometer's log files:
// one path component. '%', '/' and NUL are written "%25", "%2F" and "%00";
// a name of dots only ("..") starts with "%2E", the empty name is "%".
// Everything else stays, non-ASCII letters too.
std::string ThermometerFolder(const std::string& name);

// One MQTT topic level, valid UTF-8 without '/', '+' and '#': those, '%',
// control characters, non-characters and bytes that are not UTF-8 are written
// as '%' and two hex digits of each byte.
std::string TopicLevel(const std::string& text);

// The parts of a Home Assistant id, only [A-Za-z0-9_-]. A name keeps letters,
// digits and '-', a blank becomes '_' ("HID Device 01" gives "HID_Device_01"),
// every other byte "_-" and two hex digits ('_' gives "_-5F"), and so does a
// blank before '-'. A host keeps letters and digits, and '-' unless 'x'
// follows; every other byte is "-x" and two hex digits ("pi.lan" gives
// "pi-x2Elan"). A host part holds no '_', so "<host>_<name>" splits one way.
std::string NameIdPart(const std::string& name);
std::string HostIdPart(const std::string& host);

}  // namespace hidvarnok
