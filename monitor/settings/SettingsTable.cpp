// The table of [ConfigInfo]'s keys, the readers that go through it and the
// check that names unknown keys and numbers out of range.
#include "SettingsTable.h"

#include "Config.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>

namespace hidvarnok {
namespace {

constexpr SettingRange kAnyInt{INT_MIN, INT_MAX};
// The window's interval lists run from 1 to 3600; an interval of 0 or less
// ticks like one of 1.
constexpr SettingRange kSeconds{1, 3600};
// With nothing chosen in its list the e-mail page keeps 0 (every minute).
constexpr SettingRange kMinutes{0, 3600};
// Rows per file are taken from the file as they are; fewer than 0 write one
// row per file, as 0 does.
constexpr SettingRange kRows{0, INT_MAX};

std::vector<Setting> MakeTable()
{
    const std::optional<std::string_view> computed;
    const std::optional<SettingRange> text;
    return {
        // The sixteen keys of the window, in the order it writes them.
        {"Unit", "C", text, "engine"},
        {"ReadInterval", "5", kSeconds, "engine"},
        {"SaveFileDirectroy", computed, text, "log"},
        {"SaveItems", "10000", kRows, "log"},
        {"SaveInterval", "5", kSeconds, "log"},
        {"m_smtp", "", text, "email"},
        {"m_email", "", text, "email"},
        {"m_userName", "", text, "email"},
        {"m_reciveEmail", "", text, "email"},
        {"m_subjectPrefix", "HidVarnok", text, "email"},
        {"EmailInterval", "1", kMinutes, "email"},
        {"mode", "0", text, "email"},
        {"sendMode", "0", text, "email"},
        {"m_AUpper", "50", kAnyInt, "engine"},  // the alarm band of every output
        {"m_ALower", "0", kAnyInt, "engine"},
        {"CurveInner", "1", text, "window"},
        // Later keys.
        {"m_smtpPlainLogin", "0", text, "email"},
        {"m_smtpNoLogin", "0", text, "email"},
        {"m_rememberPassword", "0", text, "window"},
        {"m_passwordFile", "", text, "service"},
        {"ReadAll", "0", text, "engine"},
        {"MetricsFile", "", text, "metrics"},
        {"WindowPos", "", text, "window"},
        {"Notify", "1", text, "window"},
        {"MqttBroker", "", text, "mqtt"},
        {"MqttUser", "", text, "mqtt"},
        {"MqttTopic", computed, text, "mqtt"},
        {"MqttDiscovery", "1", text, "mqtt"},
        {"MqttCaFile", "", text, "mqtt"},
        {"m_mqttPasswordFile", "", text, "mqtt"},
        {"m_mqttPlainLogin", "0", text, "mqtt"},
        {"WebListen", "", text, "web"},
        {"WebTlsCert", "", text, "web"},
        {"WebTlsKey", "", text, "web"},
        {"WebUsersFile", "", text, "web"},
        {"WebPlainLogin", "0", text, "web"},
        {"WebHostNames", "", text, "web"},
        {"AlertUrl", "", text, "alerts"},
        {"AlertFormat", "json", text, "alerts"},
        {"AlertTokenFile", "", text, "alerts"},
        {"AlertCaFile", "", text, "alerts"},
        {"AlertEvents", "", text, "alerts"},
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

std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (IsUpper(c))
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

const Setting& Known(std::string_view key)
{
    const Setting* setting = FindSetting(key);
    if (!setting)
        throw std::logic_error("no setting " + std::string(key) + " in the settings table");
    return *setting;
}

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
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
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
        const bool begins = IsUpper(c) && i > 0
            && (!IsUpper(key[i - 1]) || (i + 1 < key.size() && IsLower(key[i + 1])));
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
        next = std::find_if(next, keyWords.end(), [&](const std::string& k) { return k.rfind(word, 0) == 0; });
        if (next == keyWords.end())
            return false;
        ++next;
    }
    return true;
}

std::string SuggestKey(std::string_view unknown)
{
    const std::string lowered = Lowered(unknown);
    const std::vector<std::string> words = Words(unknown);
    const size_t nearEnough = std::max<size_t>(2, unknown.size() / 3);
    const Setting* nearest = nullptr;
    size_t nearestDistance = nearEnough + 1;
    std::vector<const Setting*> abbreviated;
    for (const Setting& setting : AllSettings()) {
        // The distance is at least the difference in length: a long line is
        // not compared letter by letter with every key.
        const size_t lengthGap = std::max(unknown.size(), setting.key.size()) - std::min(unknown.size(), setting.key.size());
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
    if (abbreviated.size() == 1)
        return std::string(abbreviated.front()->key);
    return {};
}

std::string UnknownKeyNote(const std::string& key)
{
    const std::string suggestion = SuggestKey(key);
    return "unknown key " + key + ", ignored" + (suggestion.empty() ? "" : "; did you mean " + suggestion + "?");
}

std::optional<std::string> RangeNote(const Setting& setting, const std::string& key, const std::string& value)
{
    const SettingRange& range = *setting.range;
    const int read = LeadingInt(value);
    if (read >= range.min && read <= range.max)
        return std::nullopt;
    return key + "=" + value + " is out of range " + std::to_string(range.min) + " to " + std::to_string(range.max)
        + "; " + std::to_string(std::clamp(read, range.min, range.max)) + " used";
}

}  // namespace

const std::vector<Setting>& AllSettings()
{
    static const std::vector<Setting> table = MakeTable();
    return table;
}

const Setting* FindSetting(std::string_view key)
{
    const std::string lowered = Lowered(key);
    for (const Setting& setting : AllSettings()) {
        if (Lowered(setting.key) == lowered)
            return &setting;
    }
    return nullptr;
}

std::string SettingText(const CIniFile& ini, std::string_view key, std::string_view computedDefault)
{
    const Setting& setting = Known(key);
    return ini.GetString(kConfigSection, setting.key, setting.def.value_or(computedDefault));
}

bool SetSetting(CIniFile& ini, std::string_view key, std::string_view value, std::string* error)
{
    return ini.SetString(kConfigSection, Known(key).key, value, error);
}

int SettingNumber(const CIniFile& ini, std::string_view key)
{
    const SettingRange& range = *KnownNumber(key).range;
    return std::clamp(LeadingInt(SettingText(ini, key)), range.min, range.max);
}

int DefaultNumber(std::string_view key)
{
    return LeadingInt(KnownNumber(key).def.value_or(""));
}

std::vector<std::string> SettingsNotes(const CIniFile& ini)
{
    std::vector<std::string> notes;
    for (const auto& [key, value] : ini.Keys(kConfigSection)) {
        const Setting* setting = FindSetting(key);
        if (!setting) {
            notes.push_back(UnknownKeyNote(key));
        } else if (setting->range) {
            if (std::optional<std::string> note = RangeNote(*setting, key, value))
                notes.push_back(std::move(*note));
        }
    }
    return notes;
}

}  // namespace hidvarnok
