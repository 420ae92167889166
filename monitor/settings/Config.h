// SPDX-License-Identifier: GPL-3.0-or-later
// The settings kept in "Config.ini" (section "ConfigInfo"): their values,
// how each value is read and how it is written back, plus the text helpers
// the settings share (leading integer, two-decimal numbers).
#pragma once

#include "IniFile.h"
#include "SettingsTable.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace hidvarnok {

inline constexpr char kConfigFileName[] = "Config.ini";
inline constexpr char kConfigSection[] = "ConfigInfo";

// Reads a number the way settings are read everywhere: blanks skipped, an
// optional sign, the digits up to the first other character; no digits give
// 0 ("50.00" gives 50, "-2.75" gives -2, "abc" gives 0). Clamped to the range
// of int.
int LeadingInt(std::string_view text);

// The same with the fraction kept: "30.75" gives 30.75, "+7x" gives 7,
// "abc" gives 0. The alarm limits are typed and written with decimals.
double LeadingDecimalNumber(std::string_view text);

// "%0.2f" in every locale: always a decimal point ("37.00", "-3.25").
std::string FormatFixed2(double value);

// "$HOME/HIDVarnok/": where log files go unless the file says otherwise.
std::string DefaultSaveDirectory();

// The configuration file in the current directory.
std::filesystem::path ConfigFilePath();

// One value per key. A new Config holds the defaults of missing keys (the
// settings table's), except m_curveInner: the curve's "Load" box starts
// unticked, and a load ticks it unless the file holds something other than
// "1" (see ReadConfig). The SMTP password is no setting: it is never stored here.
struct Config {
    Config();

    bool m_unitCelsius;          // "Unit": "C" or "F" (any case, or the words)
    int m_readInterval;          // "ReadInterval", seconds
    std::string m_saveDir;       // "SaveFileDirectroy", default DefaultSaveDirectory()
    int m_saveItems;             // "SaveItems", rows per log file (+1)
    int m_saveInterval;          // "SaveInterval", seconds
    std::string m_smtp;          // "m_smtp"
    std::string m_email;         // "m_email"
    std::string m_userName;      // "m_userName"
    std::string m_reciveEmail;   // "m_reciveEmail"
    std::string m_subjectPrefix; // "m_subjectPrefix"
    int m_emailInterval;         // "EmailInterval", minutes
    bool m_sending;              // "mode": never true after a load
    bool m_periodic;             // "sendMode": true = at the interval
    double m_upper;              // "m_AUpper", alarm band
    double m_lower;              // "m_ALower"
    bool m_curveInner = false;   // "CurveInner": the curve's "Load" box
    bool m_smtpPlainLogin;       // "m_smtpPlainLogin": AUTH without TLS; read only, the window writes it
    bool m_smtpNoLogin;          // "m_smtpNoLogin": no AUTH at all (a relay); read only, the window writes it
    bool m_rememberPassword;     // "m_rememberPassword": the window keeps the password in the desktop's keyring
};

// Takes every setting from ini (defaults for missing keys) with the load
// conversions: "Unit" as SettingCelsius reads it, numbers as SettingNumber
// reads them (the alarm limits as SettingAlarmBand does, with their decimals:
// "37.50" loads as 37.5; a lower limit above the upper gives the default
// band), each moved into its range (SettingsNotes names each value not used
// as written), "sendMode" other than "0" is
// periodic, and sending is switched off whatever "mode" holds. "CurveInner"
// can only tick the box: exactly "1" sets m_curveInner, anything else leaves
// it as the caller had it. "m_smtpPlainLogin" exactly "1" allows login without TLS;
// "m_smtpNoLogin" exactly "1" sends without any login; "m_rememberPassword"
// exactly "1" keeps the window's password in the keyring.
void ReadConfig(const CIniFile& ini, Config& config);

// Sets the sixteen keys in their order, in place where they exist ("%d" for
// numbers, "%0.2f" for the limits, "1"/"0" for flags, "C"/"F" for the unit).
// A text with a line break is not written: that key keeps its old value, the
// others are set, and the result is false with the reasons in error.
bool WriteConfig(CIniFile& ini, const Config& config, std::string* error = nullptr);

// Makes the log folder when it does not exist, so that a folder mistyped in
// the settings is seen at once (the service, at start): "SaveFileDirectroy: created the folder
// /srv/logz/ for the log files", with the full path, or why it could not be
// made; empty when it was there.
std::string MakeSaveFolder(const std::string& dir);

// Why a file that was read gives the defaults: "<file> is not text" (its
// content is then dropped from ini, so that nothing of it is taken), or
// "<file> has no [ConfigInfo] section"; empty when neither holds or no file
// was found. The programs announce it as "defaults used, because ...".
std::string WhyDefaults(CIniFile& ini, const std::filesystem::path& file);

// Reads the file as it is now, to save settings into it: fails, with the
// reason in error, when Load refuses it or it is not text (a save would
// rewrite what is no settings file).
bool LoadForSave(const std::filesystem::path& file, CIniFile& ini, std::string* error);

// Reads the file into config. A missing file gives the defaults and true; an
// unreadable one gives the defaults, false and the reason in error.
bool LoadConfig(const std::filesystem::path& file, Config& config, std::string* error = nullptr);

// Reads the file as it is now (LoadForSave), sets the sixteen keys and writes
// it back whole, so every other key, section and comment stays. A file that
// LoadForSave refuses is not overwritten. To keep further keys in the same file, do the same steps
// by hand: LoadForSave, WriteConfig, SetString for the others, Save.
bool SaveConfig(const std::filesystem::path& file, const Config& config,
                std::string* error = nullptr);

}  // namespace hidvarnok
