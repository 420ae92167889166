// SPDX-License-Identifier: GPL-3.0-or-later
// The table of [ConfigInfo]'s keys, the readers that go through it and the
// check that names unknown keys and numbers out of range.
#include "SettingsTable.h"

#include "AlarmSettings.h"
#include "Config.h"
#include "PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace hidvarnok {
namespace {

// Describes the keys of [ConfigInfo] and [Alarms] in two tables and reads [ConfigInfo] through its
// table, so that defaults, ranges and choices are written down once. SettingText fetches a value
// and falls back to the default when the value may not be used; the number readers pass its result
// on to ReadNumberValue, which gives the number to use together with a note on any change.
// SettingsNotes puts the file's values through the same checks and collects the notes, so the
// report follows what the readers do. The tables are built at first use and stay constant, and the
// readers throw std::logic_error for a key that is not in them.
constexpr SettingRange kAnyInt{INT_MIN, INT_MAX};
// The window's interval lists run from 1 to 3600; an interval of 0 or less
// ticks like one of 1.
constexpr SettingRange kSeconds{1, 3600};
// With nothing chosen in its list the e-mail page keeps 0 (every minute).
constexpr SettingRange kMinutes{0, 3600};
// Rows per file are taken from the file as they are; fewer than 0 write one
// row per file, as 0 does.
constexpr SettingRange kRows{0, INT_MAX};
// How long a tier of the history store keeps its rows; the days' 0 keeps
// them for ever.
constexpr SettingRange kRetentionDays{1, 36500};
// Zero has to stay in range here: clamped into kRetentionDays it would turn from "for ever" into
// one day.
constexpr SettingRange kForeverDays{0, 36500};

// The order of the entries is the order of the example file and the man page. An entry with a
// range needs a default that is a number within it, since DefaultNumber falls back on it; an entry
// with choices or the kind kTemperatureUnit needs a default too, since the notes on a refused
// value print it without asking whether there is one.
std::vector<Setting> MakeTable()
{
    // No default in the table: the caller of SettingText passes in the one it computed.
    const std::optional<std::string_view> computed;
    // No range marks a key that is not read as a number; KnownNumber throws for it.
    const std::optional<SettingRange> text;
    return {
        // The sixteen keys of the window, in the order it writes them.
        {"Unit", "C", text, "engine",
         "The unit of every temperature: C (Celsius) or F (Fahrenheit), in any case, or the words.", SettingKind::kTemperatureUnit},
        {"ReadInterval", "5", kSeconds, "engine",
         "Time between readings: seconds, or a number with a unit (90s, 2min, 1h).", SettingKind::kSeconds},
        {"SaveFileDirectroy", computed, text, "log",
         "The folder of the CSV log files, ending in /. Default: $HOME/HIDVarnok/ (the service unit: /var/lib/hid-varnok/HIDVarnok/)."},
        {"SaveItems", "10000", kRows, "log",
         "Rows per CSV log file; then a new file begins.", SettingKind::kNumber},
        {"SaveInterval", "5", kSeconds, "log",
         "Time between rows of the CSV log: seconds, or a number with a unit.", SettingKind::kSeconds},
        {"m_smtp", "", text, "email",
         "The SMTP server of the e-mail reports: host or host:port (25 when none is given; 465 is TLS from the first byte)."},
        {"m_email", "", text, "email",
         "The sender's address of the e-mail reports."},
        {"m_userName", "", text, "email",
         "The SMTP login's user name."},
        {"m_reciveEmail", "", text, "email",
         "The recipients of the e-mail reports, separated by semicolons."},
        {"m_subjectPrefix", "HidVarnok", text, "email",
         "The start of the e-mail reports' subject."},
        {"EmailInterval", "1", kMinutes, "email",
         "Time between e-mail reports: minutes, or a number with a unit.", SettingKind::kMinutes},
        {"mode", "0", text, "email",
         "The service sends e-mail reports only with 1; the window starts with sending off."},
        {"sendMode", "0", text, "email",
         "1: an e-mail report at every interval; 0: only while the temperature is outside m_ALower to m_AUpper."},
        {"m_AUpper", "50", kAnyInt, "engine",
         "The upper alarm limit, in the unit of Unit.", SettingKind::kNumber},  // the default alarm band, with decimals
        {"m_ALower", "0", kAnyInt, "engine",
         "The lower alarm limit, in the unit of Unit; not above m_AUpper.", SettingKind::kNumber},
        {"CurveInner", "1", text, "window",
         "1: the curve page's Load box ticked at start."},
        // Later keys.
        {"m_smtpPlainLogin", "0", text, "email",
         "1: allows the SMTP login without TLS (the password goes in clear)."},
        {"m_smtpNoLogin", "0", text, "email",
         "1: the SMTP server (a relay) takes mail without a login: no AUTH, no password; the user name is only the sender's display name."},
        {"m_rememberPassword", "0", text, "window",
         "1: the window keeps the SMTP password in the desktop's keyring (the Secret Service), for that user name and server."},
        {"m_passwordFile", "", text, "service",
         "The service reads the SMTP password from this file (only its owner may read it), or else from the systemd credential smtp-password.", SettingKind::kReadFile},
        {"ReadAll", "0", text, "engine",
         "1: follow every thermometer, not only the chosen one (as --all)."},
        {"MetricsFile", "", text, "metrics",
         "A metrics file for node_exporter's textfile collector, rewritten at most every 5 s while its figures change; off while empty."},
        {"WindowPos", "", text, "window",
         "Where the window was left (x,y); the window writes it."},
        {"Notify", "1", text, "window",
         "1: desktop notifications of alarms (the window); 0: none."},
        {"MqttBroker", "", text, "mqtt",
         "The MQTT broker: host, host:port, or mqtts://host:port for TLS; off while empty."},
        {"MqttUser", "", text, "mqtt",
         "The MQTT login's user name; empty: no login."},
        {"MqttTopic", computed, text, "mqtt",
         "The MQTT topic prefix. Default: hidvarnok/<host name>."},
        {"MqttDiscovery", "1", text, "mqtt",
         "1: Home Assistant discovery messages for each thermometer; 0: none."},
        {"MqttCaFile", "", text, "mqtt",
         "CAs for the broker's certificate; default: the system's CAs.", SettingKind::kReadFile},
        {"m_mqttPasswordFile", "", text, "mqtt",
         "The MQTT password: the first line of this file (only its owner may read it), or else the systemd credential mqtt-password.", SettingKind::kReadFile},
        {"m_mqttPlainLogin", "0", text, "mqtt",
         "1: allows the MQTT login without TLS (the password goes in clear)."},
        {"WebListen", "", text, "web",
         "The web view (live page, JSON under /api/v1/, /metrics): host:port, :port or [::1]:port; the port defaults to 8367; off while empty."},
        {"WebTlsCert", "", text, "web",
         "HTTPS: the certificate with its chain, a PEM file; set with WebTlsKey.", SettingKind::kReadFile},
        {"WebTlsKey", "", text, "web",
         "HTTPS: the certificate's key, a PEM file that others may not read.", SettingKind::kReadFile},
        {"WebUsersFile", "", text, "web",
         "Logins (HTTP Basic) for every path: an htpasswd file of bcrypt entries (htpasswd -B).", SettingKind::kReadFile},
        {"WebPlainLogin", "0", text, "web",
         "1: allows WebUsersFile without TLS (the passwords go in clear)."},
        {"WebHostNames", "", text, "web",
         "Further names of this machine that a request's Host may carry, separated by commas."},
        {"AlertUrl", "", text, "alerts",
         "Push alerts: every alarm event sent to this webhook (http or https); off while empty."},
        {"AlertFormat", "json", text, "alerts",
         "The push alerts' form: json, ntfy or slack."},
        {"AlertTokenFile", "", text, "alerts",
         "A bearer token for the push alerts: the first line of this file (only its owner may read it), or else the systemd credential alert-token.", SettingKind::kReadFile},
        {"AlertCaFile", "", text, "alerts",
         "CAs for the push receiver's certificate; default: the system's CAs.", SettingKind::kReadFile},
        {"AlertEvents", "", text, "alerts",
         "The alarm events sent, separated by commas (outside_band, inside_band, lost, found, no_reading, reading_again); empty: all."},
        {"JournalReadings", "all", text, "service",
         "What the service's journal gets of the readings: all (a line per reading) or changes (the first reading of "
         "each thermometer after it is found); the alarms, problems and changes always.",
         SettingKind::kText, "all changes"},
        {"HistoryFile", computed, text, "history",
         "The history store, an SQLite database of every reading with per-minute and per-day summaries and the "
         "excursions. Default: history.sqlite in the service's state directory, or beside the window's save folder; "
         "empty: off.", SettingKind::kText},
        {"HistoryRawDays", "30", kRetentionDays, "history",
         "Days the history store keeps every reading.", SettingKind::kNumber},
        {"HistoryMinuteDays", "1096", kRetentionDays, "history",
         "Days the history store keeps the per-minute minimum, mean and maximum.", SettingKind::kNumber},
        {"HistoryDayDays", "0", kForeverDays, "history",
         "Days the history store keeps the daily summaries and excursions; 0: for ever.", SettingKind::kNumber},
        {"AlertPlainToken", "0", text, "alerts",
         "1: sends the push alerts' token over plain http:// to another machine too (it crosses the network in clear)."},
        {"HeartbeatUrl", "", text, "heartbeat",
         "A ping URL (http or https) requested every HeartbeatInterval seconds while every thermometer followed gives readings; off while empty."},
        {"HeartbeatFailUrl", "", text, "heartbeat",
         "The URL requested instead while a thermometer gives no reading; empty: the pings stop."},
        {"HeartbeatInterval", "60", text, "heartbeat",  // checked by the heartbeat: refused, not moved into range
         "Seconds between heartbeat pings, a whole number from 1 to 86400."},
        {"HeartbeatCaFile", "", text, "heartbeat",
         "CAs for the heartbeat receiver's certificate; default: the system's CAs.", SettingKind::kReadFile},
    };
}

// ASCII only, as the file matches names, whatever the locale.
bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool IsAlnum(char c)
{
    return IsUpper(c) || IsLower(c) || (c >= '0' && c <= '9');
}

// Only A to Z change, so the bytes of UTF-8 characters pass through as they are.
std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (IsUpper(c))
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// For keys named in the program's own code, where a missing entry is a programming error; keys
// from the file go through FindSetting, which returns null instead. The reference stays valid, as
// the table is never changed or freed while the program runs.
const Setting& Known(std::string_view key)
{
    const Setting* setting = FindSetting(key);
    if (!setting)
        throw std::logic_error("no setting " + std::string(key) + " in the settings table");
    return *setting;
}

// Its callers may use the setting's range without testing it.
const Setting& KnownNumber(std::string_view key)
{
    const Setting& setting = Known(key);
    if (!setting.range)
        throw std::logic_error("the setting " + std::string(key) + " is no number");
    return setting;
}

// Edit distance with a swap of two neighbours as one step ("Directroy").
size_t Distance(const std::string& a, const std::string& b)
{
    // d[i][j] is the distance between the first i characters of a and the first j of b; row 0 and
    // column 0 are pure insertions and deletions. Time and memory grow with the product of both
    // lengths, so SuggestKey sorts out keys of very different length first.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // The last two characters are swapped: "Directroy" is 1 away from "Directory" this
            // way, where two changes would make it 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The words of a key, lowered: "m_reciveEmail" is m, recive, email;
// "m_AUpper" is m, a, upper.
std::vector<std::string> Words(std::string_view key)
{
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool separator = !IsAlnum(c);
        // A capital begins a word after anything but a capital; within a run of capitals only the
        // last one does, when a small letter follows. "WebTLSCert" gives web, tls, cert.
        const bool begins = IsUpper(c) && i > 0
            && (!IsUpper(key[i - 1]) || (i + 1 < key.size() && IsLower(key[i + 1])));
        // The test for an empty word keeps leading and doubled separators from adding empty words;
        // exchange leaves word empty for the next one.
        if ((separator || begins) && !word.empty())
            words.push_back(Lowered(std::exchange(word, {})));
        if (!separator)
            word += c;
    }
    if (!word.empty())
        words.push_back(Lowered(word));
    return words;
}

// Each of words begins a word of key, in order.
bool Abbreviates(const std::vector<std::string>& words, std::string_view key)
{
    const std::vector<std::string> keyWords = Words(key);
    auto next = keyWords.begin();
    for (const std::string& word : words) {
        // Taking the first match leaves the most words of the key for the rest, so no match is
        // missed. For "UserFile" and WebUsersFile, "user" finds "users" after passing over "web",
        // and "file" finds "file".
        next = std::find_if(next, keyWords.end(), [&](const std::string& k) { return k.rfind(word, 0) == 0; });
        if (next == keyWords.end())
            return false;
        ++next;
    }
    // An empty list of words gets here too and fits every key.
    return true;
}

// Looks for a key within a few typing errors first, then for a single key that the unknown one
// abbreviates; empty when neither is found. "UserFile" is 4 edits from WebUsersFile, too far for
// its limit of 2, but it abbreviates that key alone and so still finds it.
std::string SuggestKey(std::string_view unknown)
{
    const std::string lowered = Lowered(unknown);
    const std::vector<std::string> words = Words(unknown);
    // A third of the length, but at least 2: a key of 12 characters may be 4 edits off, one of 5
    // characters 2.
    const size_t nearEnough = std::max<size_t>(2, unknown.size() / 3);
    const Setting* nearest = nullptr;
    // One more than the limit, so that the strict comparison below still accepts a distance of
    // exactly nearEnough. Among equally near keys the first in the table stays.
    size_t nearestDistance = nearEnough + 1;
    std::vector<const Setting*> abbreviated;
    for (const Setting& setting : AllSettings()) {
        // The distance is at least the difference in length: a long line is
        // not compared letter by letter with every key.
        const size_t lengthGap = std::max(unknown.size(), setting.key.size()) - std::min(unknown.size(), setting.key.size());
        // A gap above the limit is already too far, so it can stand in for the true distance
        // without changing the result.
        const size_t distance = lengthGap > nearEnough ? lengthGap : Distance(lowered, Lowered(setting.key));
        if (distance < nearestDistance) {
            nearest = &setting;
            nearestDistance = distance;
        }
        if (Abbreviates(words, setting.key))
            abbreviated.push_back(&setting);
    }
    if (nearest)
        return std::string(nearest->key);
    // Several fits would make the suggestion a guess. This also drops an unknown key without
    // letters or digits, whose empty word list fits every key.
    if (abbreviated.size() == 1)
        return std::string(abbreviated.front()->key);
    return {};
}

std::string UnknownKeyNote(const std::string& key)
{
    const std::string suggestion = SuggestKey(key);
    return "unknown key " + key + ", ignored" + (suggestion.empty() ? "" : "; did you mean " + suggestion + "?");
}

// A tab is allowed. The cast matters where char is signed: the bytes of UTF-8 characters would be
// negative there and count as below 0x20.
bool HoldsControl(std::string_view value)
{
    return std::any_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

// The result points into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A decimal number at the start of text (sign, digits, an optional
// fraction) and what follows it, blanks trimmed; none without digits.
struct Decimal {
    double value;
    bool fraction;
    // The unit of a duration, lowered for SecondsPerUnit: "90 Min" leaves "min". Empty when
    // nothing follows the number.
    std::string rest;
};

std::optional<Decimal> LeadingDecimal(std::string_view text)
{
    text = Trimmed(text);
    // A sign is stepped over here but does not count as a digit, so "-" alone gives no number.
    size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    const size_t digitsBegin = i;
    const auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    while (digit(i))
        ++i;
    if (i == digitsBegin)
        return std::nullopt;
    bool fraction = false;
    // The point belongs to the number only when a digit follows: "5." is 5 with the rest ".",
    // which ReadNumberValue then refuses. ".5" gives no number at all, as it has no digit before
    // the point.
    if (i < text.size() && text[i] == '.' && digit(i + 1)) {
        fraction = true;
        for (++i; digit(i);)
            ++i;
    }
    const std::string number(text.substr(text[0] == '+' ? 1 : 0, i - (text[0] == '+' ? 1 : 0)));
    return Decimal{std::strtod(number.c_str(), nullptr), fraction, Lowered(Trimmed(text.substr(i)))};
}

// Seconds per unit of a duration; none for a word that is no unit.
std::optional<int> SecondsPerUnit(const std::string& unit, SettingKind kind)
{
    static const std::vector<std::pair<std::vector<std::string_view>, int>> kUnits = {
        {{"s", "sec", "secs", "second", "seconds"}, 1},
        {{"m", "min", "mins", "minute", "minutes"}, 60},
        {{"h", "hour", "hours"}, 3600},
    };
    // A bare number is in the key's own unit: EmailInterval=5 means five minutes, ReadInterval=5
    // five seconds.
    if (unit.empty())
        return kind == SettingKind::kMinutes ? 60 : 1;
    for (const auto& [words, seconds] : kUnits)
        if (std::find(words.begin(), words.end(), unit) != words.end())
            return seconds;
    return std::nullopt;
}

// Clamped before rounding, because neither lround nor the cast to int has a defined result for a
// value that does not fit.
int ClampedRound(double value)
{
    return static_cast<int>(std::lround(std::clamp(value, double(INT_MIN), double(INT_MAX))));
}

// The number a number key's value gives, and the note when that is not
// simply the value as written.
struct ReadNumber {
    int used;
    std::optional<std::string> note;
};

// The one place that decides which number a value stands for. Text that is no number, or has an
// unknown unit, gives the default; a number outside the range gives the nearest bound. The setting
// must have a range, and key is only the spelling shown in the note.
ReadNumber ReadNumberValue(const Setting& setting, const std::string& key, const std::string& value)
{
    const int def = DefaultNumber(setting.key);
    const std::string shown = key + "=" + value;
    const std::optional<Decimal> number = LeadingDecimal(value);
    // A plain number may have nothing after it, so "10 rows" is refused; a duration's rest is
    // looked up as a unit below.
    if (!number || (setting.kind == SettingKind::kNumber && !number->rest.empty()))
        return {def, shown + " is not a number; " + std::to_string(def) + " used"};
    int read = LeadingInt(value);
    std::optional<std::string> note;
    if (setting.kind != SettingKind::kNumber) {
        const std::optional<int> perUnit = SecondsPerUnit(number->rest, setting.kind);
        if (!perUnit)
            return {def, shown + ": " + number->rest + " is no unit (s, min or h); " + std::to_string(def) + " used"};
        // By way of seconds into the key's unit: ReadInterval=2min gives 2 * 60 / 1 = 120, and
        // EmailInterval=90s gives 90 * 1 / 60 = 1.5.
        const double inKeyUnit = number->value * *perUnit / (setting.kind == SettingKind::kMinutes ? 60 : 1);
        read = ClampedRound(inKeyUnit);
        // True when rounding changed the value: 1.5 minutes becomes 2 and gets a note, 120 seconds
        // stays without one.
        if (read != inKeyUnit)
            note = shown + " is rounded to " + std::to_string(read);
    }
    const SettingRange& range = *setting.range;
    // The range applies to the rounded number, and the rounding note is passed on only from here.
    if (read >= range.min && read <= range.max)
        return {read, note};
    // ReadInterval=2h is 7200 and becomes 3600; ReadInterval=0.4 is rounded to 0 and becomes 1.
    // The note on the range takes the place of the one on rounding.
    const int used = std::clamp(read, range.min, range.max);
    return {used, shown + " is out of range " + std::to_string(range.min) + " to " + std::to_string(range.max) + "; "
                      + std::to_string(used) + " used"};
}

// "C", "F" and their words; none for anything else.
std::optional<bool> ReadCelsius(std::string_view value)
{
    const std::string unit = Lowered(Trimmed(value));
    // The literal is split before the letter because c is a hex digit and would be read as part of
    // the \xB0 escape; the f below needs the same.
    for (std::string_view word : {"c", "celsius", "\xC2\xB0" "c", "\xE2\x84\x83"})
        if (unit == word)
            return true;
    for (std::string_view word : {"f", "fahrenheit", "\xC2\xB0" "f", "\xE2\x84\x89"})
        if (unit == word)
            return false;
    return std::nullopt;
}

// Empty for a key that takes any value. The views point into the table's own text.
std::vector<std::string_view> Choices(const Setting& setting)
{
    std::vector<std::string_view> choices;
    std::string_view rest = setting.choices;
    while (!rest.empty()) {
        // Without a further blank, substr takes all that is left, the last choice.
        const size_t blank = rest.find(' ');
        choices.push_back(rest.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    return choices;
}

// Upper and lower case count here, unlike in key names: "All" is not a choice of JournalReadings.
bool IsChoice(const Setting& setting, std::string_view value)
{
    const std::vector<std::string_view> choices = Choices(setting);
    return choices.empty() || std::find(choices.begin(), choices.end(), value) != choices.end();
}

// "all, changes"
std::string ChoicesText(const Setting& setting)
{
    std::string text;
    for (std::string_view choice : Choices(setting))
        text += (text.empty() ? "" : ", ") + std::string(choice);
    return text;
}

// The note on the value of a known key; none when it is used as written.
std::optional<std::string> ValueNote(const Setting& setting, const std::string& key, const std::string& value)
{
    // Comes first because the notes further down print the value; this one names only the key, so
    // no control character gets into a note.
    if (HoldsControl(value))
        return key + " holds a control character; refused, its default used";
    if (setting.kind == SettingKind::kTemperatureUnit && !ReadCelsius(value))
        return key + "=" + value + " is neither C nor F; " + std::string(*setting.def) + " used";
    if (!IsChoice(setting, value))
        return key + "=" + value + " is not one of " + ChoicesText(setting) + "; " + std::string(*setting.def) + " used";
    // The number itself is dropped here: the note comes from the same function that SettingNumber
    // reads with, so the two agree.
    if (setting.range)
        return ReadNumberValue(setting, key, value).note;
    return std::nullopt;
}

// The file's value of key, spelt as the file spells the key; none when the
// key is missing or its value holds a control character.
std::optional<std::pair<std::string, std::string>> UsableValue(const CIniFile& ini, const Setting& setting)
{
    // The first entry of that name decides, even when its value is unusable; a repeat further down
    // is not tried in its place.
    for (const auto& [key, value] : ini.Keys(kConfigSection))
        if (Lowered(key) == Lowered(setting.key))
            return HoldsControl(value) ? std::nullopt : std::optional(std::pair(key, value));
    return std::nullopt;
}

// Says why SettingAlarmBand falls back to its defaults. With m_ALower=60 and no m_AUpper the note
// is "m_ALower=60 is above m_AUpper (default 50); both refused, the band 0 to 50 used".
std::optional<std::string> BandNote(const CIniFile& ini)
{
    // These two serve only the wording; the comparison uses the numbers as the readers give them,
    // so a refused limit counts with its default.
    const auto lower = UsableValue(ini, Known("m_ALower"));
    const auto upper = UsableValue(ini, Known("m_AUpper"));
    // Equal limits are a valid band, here and in SettingAlarmBand; the two tests have to stay the
    // same.
    if (SettingDecimal(ini, "m_ALower") <= SettingDecimal(ini, "m_AUpper"))
        return std::nullopt;
    const auto shown = [](const auto& entry, std::string_view key) {
        return entry ? entry->first + "=" + entry->second : std::string(key) + " (default " + std::to_string(DefaultNumber(key)) + ")";
    };
    return shown(lower, "m_ALower") + " is above " + shown(upper, "m_AUpper") + "; both refused, the band "
        + std::to_string(DefaultNumber("m_ALower")) + " to " + std::to_string(DefaultNumber("m_AUpper")) + " used";
}

}  // namespace

const std::vector<Setting>& AllSettings()
{
    // Built once, on the first call, even when several threads make it at the same time. Pointers
    // from FindSetting and references from Known lead into this table.
    static const std::vector<Setting> table = MakeTable();
    return table;
}

// The case of the letters does not matter; null when the table has no such key.
const Setting* FindSetting(std::string_view key)
{
    const std::string lowered = Lowered(key);
    for (const Setting& setting : AllSettings()) {
        if (Lowered(setting.key) == lowered)
            return &setting;
    }
    return nullptr;
}

// The text of a setting after the checks that hold for any kind of key. Units and numbers are not
// judged here but by SettingCelsius and ReadNumberValue, which work on this result.
std::string SettingText(const CIniFile& ini, std::string_view key, std::string_view computedDefault)
{
    const Setting& setting = Known(key);
    // computedDefault counts only for a key without a default in the table; for the others it is
    // ignored.
    const std::string def(setting.def.value_or(computedDefault));
    const std::string value = ini.GetString(kConfigSection, setting.key, def);
    // An unusable value is treated as if the key were missing. For a key with choices that
    // includes an empty value.
    return HoldsControl(value) || !IsChoice(setting, value) ? def : value;
}

// Writes the key as the table spells it, whatever case the caller used. The value is not compared
// with range or choices here; the readers do that.
bool SetSetting(CIniFile& ini, std::string_view key, std::string_view value, std::string* error)
{
    return ini.SetString(kConfigSection, Known(key).key, value, error);
}

// The result lies within the key's range whatever the file holds, since unreadable values give the
// default and the others are clamped.
int SettingNumber(const CIniFile& ini, std::string_view key)
{
    const Setting& setting = KnownNumber(key);
    return ReadNumberValue(setting, std::string(setting.key), SettingText(ini, key)).used;
}

// Keeps the decimals that SettingNumber drops: m_AUpper=30.5 gives 30.5. The key has to be one
// without units, as the figure comes back as written and not converted.
double SettingDecimal(const CIniFile& ini, std::string_view key)
{
    const Setting& setting = KnownNumber(key);
    const std::string value = SettingText(ini, key);
    const ReadNumber read = ReadNumberValue(setting, std::string(setting.key), value);
    const std::optional<Decimal> number = LeadingDecimal(value);
    // A note means that the value was not taken as written, so its own figure must not be used;
    // read.used then holds the replacement.
    if (!read.note && number)
        return number->value;
    return read.used;
}

// Throws for a key without a range, so it suits only the table's number keys.
int DefaultNumber(std::string_view key)
{
    return LeadingInt(KnownNumber(key).def.value_or(""));
}

// Unit is the one entry that is no number and has no form for a single thermometer. Lower and
// Upper are the ones without a plain form; their default text is empty because they fall back on
// m_ALower and m_AUpper.
const std::vector<AlarmSetting>& AlarmSettingsTable()
{
    // Limits wide enough for either unit; a day of hold at most; reminders
    // at most a week apart; the minutes of one day.
    static const std::vector<AlarmSetting> table{
        {"Unit", "C", false, 0, 0, false, true, false, "engine",
         "The unit of the limits in [Alarms]: C or F."},
        {"Lower", "", true, -500, 2000, true, false, true, "engine",
         "A thermometer's own lower alarm limit; default: m_ALower."},
        {"Upper", "", true, -500, 2000, true, false, true, "engine",
         "A thermometer's own upper alarm limit; default: m_AUpper."},
        {"Hysteresis", "0.5", true, 0, 50, true, true, true, "engine",
         "Degrees back inside the band before an alarm outside it ends."},
        {"Hold", "60", true, 0, 86400, false, true, true, "engine",
         "Seconds outside the band before the alarm fires, and back inside before it ends."},
        {"LostHold", "60", true, 0, 86400, false, true, true, "engine",
         "Seconds without an answer before a lost thermometer is an alarm."},
        {"NoReadingHold", "60", true, 0, 86400, false, true, true, "engine",
         "Seconds without a valid reading before that is an alarm."},
        {"Reminder", "60", true, 0, 10080, false, true, true, "engine",
         "Minutes between reminders of an alarm nobody acknowledged; 0: none."},
        {"OutsideMinutes", "0", true, 0, 1440, false, true, true, "engine",
         "Minutes outside the band over the last 24 hours that make an alarm of their own; 0: none."},
    };
    return table;
}

// Takes the key alone, without a thermometer's name before it, as the table holds no names. Null
// when there is no such key.
const AlarmSetting* FindAlarmSetting(std::string_view key)
{
    const std::string lowered = Lowered(key);
    for (const AlarmSetting& setting : AlarmSettingsTable()) {
        if (Lowered(setting.key) == lowered)
            return &setting;
    }
    return nullptr;
}

double DefaultAlarmNumber(std::string_view key)
{
    const AlarmSetting* setting = FindAlarmSetting(key);
    // This refuses Unit, which is no number, and Lower and Upper, whose defaults are settings of
    // their own and not figures in this table.
    if (!setting || !setting->number || setting->def.empty())
        throw std::logic_error("no number " + std::string(key) + " with a default in the table of [Alarms]");
    return ParseDecimal(setting->def).value_or(0.0);
}

bool SettingCelsius(const CIniFile& ini)
{
    const Setting& setting = Known("Unit");
    // The default is read on every call, even when the file's value is good, so the table's
    // default for Unit must be a word that ReadCelsius knows.
    return ReadCelsius(SettingText(ini, setting.key)).value_or(*ReadCelsius(*setting.def));
}

// The limits are judged as a pair after each has been read by itself.
AlarmBand SettingAlarmBand(const CIniFile& ini)
{
    const AlarmBand band{SettingDecimal(ini, "m_ALower"), SettingDecimal(ini, "m_AUpper")};
    if (band.lower <= band.upper)
        return band;
    // Both go back to their defaults, since replacing one alone could leave them crossed: a lower
    // limit of 60 is above the default upper limit of 50 too.
    return {static_cast<double>(DefaultNumber("m_ALower")), static_cast<double>(DefaultNumber("m_AUpper"))};
}

// Makes ChoicesText, which is local to this file, available to the documentation; empty for a key
// that takes any value.
std::string SettingChoicesText(const Setting& setting)
{
    return ChoicesText(setting);
}

// Looks only at keys of the kind kReadFile that name a file. It tests whether the file can be
// read, not what it holds or who else may read it.
std::vector<std::string> UnreadableFileNotes(const CIniFile& ini)
{
    std::vector<std::string> notes;
    for (const Setting& setting : AllSettings()) {
        const std::string file = setting.kind == SettingKind::kReadFile ? SettingText(ini, setting.key) : "";
        if (file.empty() || ::access(file.c_str(), R_OK) == 0)
            continue;
        // Kept before getpwuid, which may change errno.
        const int error = errno;
        const struct passwd* user = ::getpwuid(::geteuid());
        notes.push_back(std::string(setting.key) + ": " + SystemErrorText("read", file, error) + " (as the user "
                        + (user ? std::string(user->pw_name) : std::to_string(::geteuid())) + ")");
    }
    return notes;
}

// Gathers the notes in a fixed order: single keys as the file lists them, the alarm band, repeated
// keys, then the problems of [Alarms]. An empty list means that there was nothing to say.
std::vector<std::string> SettingsNotes(const CIniFile& ini)
{
    std::vector<std::string> notes;
    for (const auto& [key, value] : ini.Keys(kConfigSection)) {
        const Setting* setting = FindSetting(key);
        if (!setting) {
            notes.push_back(UnknownKeyNote(key));
        } else if (std::optional<std::string> note = ValueNote(*setting, key, value)) {
            notes.push_back(std::move(*note));
        }
    }
    // After the single values, as it judges two of them together: each limit may be fine by itself
    // and the pair still be refused.
    if (std::optional<std::string> note = BandNote(ini))
        notes.push_back(std::move(*note));
    // Goes with UsableValue, which also stops at the first entry of a name.
    for (const auto& [key, count] : ini.RepeatedKeys(kConfigSection))
        notes.push_back(key + " is given " + std::to_string(count) + " times; the first is used");
    std::vector<std::string> alarms = ReadAlarmSettings(ini).problems;
    notes.insert(notes.end(), alarms.begin(), alarms.end());
    return notes;
}

}  // namespace hidvarnok
