// SPDX-License-Identifier: GPL-3.0-or-later
// Every key of section [ConfigInfo] the programs know, in one table: its
// default, the range of a number, and the part of the program that reads it.
// Readers take their defaults from here, so a key has one default; the check
// names what the programs would otherwise ignore or change without a word.
#pragma once

#include "IniFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hidvarnok {

// The values a number may take. A value outside has the effect of the nearer
// bound (an interval of 0 ticks like one of 1) or none the program can use;
// every value the window can write lies inside.
struct SettingRange {
    int min;
    int max;
};

// How a value is read, beyond its text.
enum class SettingKind {
    kText,
    // A whole number; a decimal fraction reads as its leading integer (the
    // program writes the alarm limits as "37.50" and reads them as 37).
    kNumber,
    // A duration in seconds or in minutes: a number, or a number with a unit
    // ("90s", "1.5 min", "2h"), in the key's unit; a fraction is rounded,
    // with a note.
    kSeconds,
    kMinutes,
    kTemperatureUnit,  // "C" or "F", in any case, or the words: "Celsius", "°C", "fahrenheit"
    kReadFile,         // the path of a file the program reads (a password, a certificate)
};

struct Setting {
    std::string_view key;  // spelt as the file spells it, typos included
    // The text a missing key reads as; none where the reader computes it
    // (the log directory from $HOME, the MQTT topic from the host name).
    std::optional<std::string_view> def;
    std::optional<SettingRange> range;  // numbers only
    // Who reads it: "engine", "log", "email", "metrics", "mqtt", "web",
    // "alerts", "heartbeat", "history", "window" or "service".
    std::string_view owner;
    // What it does, a sentence or two, for the example Config.ini and the
    // man pages' KEYS section.
    std::string_view meaning = {};
    SettingKind kind = SettingKind::kText;
    // The values a text may take, separated by blanks ("all changes"); empty:
    // any. Another value is refused, with a note, and the default used.
    std::string_view choices = {};
};

// The table, in the order of the file the window writes, then the later keys.
const std::vector<Setting>& AllSettings();

// The entry of key (case-insensitive, as the file matches keys); null for a
// key the programs do not know.
const Setting* FindSetting(std::string_view key);

// The file's value of key in [ConfigInfo], or else its default: the table's,
// or computedDefault for a key whose default the reader computes. Throws
// std::logic_error for a key that is not in the table: every key a program
// reads is listed there.
std::string SettingText(const CIniFile& ini, std::string_view key, std::string_view computedDefault = {});

// Sets key in [ConfigInfo] as CIniFile::SetString does; a new line spells the
// key as the table does. Throws std::logic_error for a key not in the table.
bool SetSetting(CIniFile& ini, std::string_view key, std::string_view value, std::string* error = nullptr);

// The number the programs use for a number key: the file's value read by the
// key's kind and moved into its range; the default when the value is no
// number (SettingsNotes says which). Throws std::logic_error for a key that
// is no number.
int SettingNumber(const CIniFile& ini, std::string_view key);

// The same for a number with decimals (the alarm limits, which the file
// holds as "37.50"): a value used as written keeps its fraction.
double SettingDecimal(const CIniFile& ini, std::string_view key);

// The leading integer of the table's default of key.
int DefaultNumber(std::string_view key);

// "Unit": true for Celsius. A value that names neither unit gives the default.
bool SettingCelsius(const CIniFile& ini);

// The alarm band m_ALower to m_AUpper; the defaults of both when the lower
// limit lies above the upper one.
struct AlarmBand {
    double lower;
    double upper;
};
AlarmBand SettingAlarmBand(const CIniFile& ini);

// One line per problem in [ConfigInfo], in file order, each naming its key as
// the file spells it and never holding a value that may be secret:
//   "unknown key SaveDir, ignored; did you mean SaveFileDirectroy?"
//   "unknown key Colour, ignored"
//   "ReadInterval=0 is out of range 1 to 3600; 1 used"
//   "ReadInterval=ten is not a number; 5 used"
//   "ReadInterval=2.9 is rounded to 3"
//   "Unit=K is neither C nor F; C used"
//   "JournalReadings=some is not one of all, changes; all used"
//   "ReadInterval is given 2 times; the first is used"
//   "m_smtp holds a control character; refused, its default used"
//   "m_ALower=60 is above m_AUpper=50; both refused, the band 0 to 50 used"
// The suggestion is the known key nearest by edit distance (case-insensitive,
// a swap of two neighbours counting one) when it is at most max(2, length / 3)
// away, else the one key the unknown one abbreviates ("SaveDir": each of its
// words begins a word of SaveFileDirectroy, in order). Other sections are not
// looked at but [Alarms], whose refused entries follow (ReadAlarmSettings).
std::vector<std::string> SettingsNotes(const CIniFile& ini);

// "all, changes": the choices of a key that has them; else empty.
std::string SettingChoicesText(const Setting& setting);

// One line per file a key names that this process cannot read, naming the
// key, the file, the reason and the user it runs as:
//   "WebTlsKey: read /etc/hid-varnok/key.pem: Permission denied (as the user hidvarnok)"
std::vector<std::string> UnreadableFileNotes(const CIniFile& ini);

// The keys of section [Alarms] (see AlarmSettings.h): a plain key sets the
// rule of every thermometer, "<name>.<key>" the rule of one thermometer.
struct AlarmSetting {
    std::string_view key;
    std::string_view def;  // empty: none (the limits fall back to the default band)
    bool number;           // else a text ("C" or "F")
    double min;
    double max;
    bool decimals;  // else a whole number
    bool plain;     // may be a plain key
    bool own;       // may be a thermometer's own
    std::string_view owner;
    std::string_view meaning = {};  // for the example Config.ini and the man pages
};

const std::vector<AlarmSetting>& AlarmSettingsTable();
// The entry of key (case-insensitive); null for one the programs do not know.
const AlarmSetting* FindAlarmSetting(std::string_view key);
// The table's default of a number key of [Alarms]. Throws std::logic_error for
// any other key.
double DefaultAlarmNumber(std::string_view key);

}  // namespace hidvarnok
