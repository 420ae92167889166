// SPDX-License-Identifier: GPL-3.0-or-later
// The installed documentation of the keys, made from the settings table at
// build time, so that the example Config.ini and the man pages list every
// key the programs know, with its default, range and meaning.
#pragma once

#include <string>
#include <string_view>

namespace hidvarnok {

// The line of a template that the keys take the place of.
inline constexpr char kKeysMarker[] = "{{KEYS}}";

// The template with its line that holds kKeysMarker replaced by every key of
// the table, in the table's order: the meaning, the default and the range as
// comments, then "key=default" (commented out for a default the program
// computes).
std::string ExampleConfig(std::string_view templateText);

// The template (a man page) with its line that holds kKeysMarker replaced by
// a KEYS section: one tagged paragraph per key.
std::string ManPageKeys(std::string_view templateText);

}  // namespace hidvarnok
