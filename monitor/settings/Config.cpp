// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving the settings of "Config.ini", and the number texts the
// settings use.
#include "Config.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace hidvarnok {

int LeadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;  // magnitude, held at most one past INT_MAX
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);  // -(INT_MAX + 1) is INT_MIN
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

double LeadingDecimalNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const size_t start = i < text.size() && text[i] == '+' ? i + 1 : i;  // from_chars takes no '+'
    i = start < text.size() && text[start] == '-' ? start + 1 : start;
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == digits)
        return 0.0;
    if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9')
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9';)
            ++i;
    double value = 0.0;
    std::from_chars(text.data() + start, text.data() + i, value);
    return value;
}

std::string FormatFixed2(double value)
{
    char buffer[400];  // the widest double in fixed notation fits
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

std::string DefaultSaveDirectory()
{
    namespace fs = std::filesystem;
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env == '/')
        home = env;
    if (home.empty()) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
            && found->pw_dir && *found->pw_dir == '/')
            home = found->pw_dir;
    }
    if (home.empty()) {
        std::error_code ec;
        home = fs::current_path(ec).string();
    }
    return (fs::path(home) / "HIDVarnok").string() + "/";
}

std::filesystem::path ConfigFilePath()
{
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(kConfigFileName) : dir / kConfigFileName;
}

Config::Config()
{
    ReadConfig(CIniFile(), *this);
    m_curveInner = false;  // the box starts unticked, whatever a missing key reads as
}

void ReadConfig(const CIniFile& ini, Config& config)
{
    auto text = [&](std::string_view key) { return SettingText(ini, key); };
    auto number = [&](std::string_view key) { return SettingNumber(ini, key); };
    config.m_unitCelsius = SettingCelsius(ini);
    config.m_readInterval = number("ReadInterval");
    config.m_saveDir = SettingText(ini, "SaveFileDirectroy", DefaultSaveDirectory());
    config.m_saveItems = number("SaveItems");
    config.m_saveInterval = number("SaveInterval");
    config.m_smtp = text("m_smtp");
    config.m_email = text("m_email");
    config.m_userName = text("m_userName");
    config.m_reciveEmail = text("m_reciveEmail");
    config.m_subjectPrefix = text("m_subjectPrefix");
    config.m_emailInterval = number("EmailInterval");
    config.m_sending = false;  // "mode" is not taken over: sending starts switched off
    config.m_periodic = text("sendMode") != "0";
    const AlarmBand band = SettingAlarmBand(ini);
    config.m_upper = band.upper;
    config.m_lower = band.lower;
    if (text("CurveInner") == "1")
        config.m_curveInner = true;
    config.m_smtpPlainLogin = text("m_smtpPlainLogin") == "1";
    config.m_smtpNoLogin = text("m_smtpNoLogin") == "1";
    config.m_rememberPassword = text("m_rememberPassword") == "1";
}

bool WriteConfig(CIniFile& ini, const Config& config, std::string* error)
{
    std::string errors;
    auto set = [&](std::string_view key, const std::string& value) {
        std::string reason;
        if (!SetSetting(ini, key, value, &reason))
            errors += (errors.empty() ? "" : "; ") + reason;
    };
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    set("Unit", config.m_unitCelsius ? "C" : "F");
    set("ReadInterval", std::to_string(config.m_readInterval));
    set("SaveFileDirectroy", config.m_saveDir);
    set("SaveItems", std::to_string(config.m_saveItems));
    set("SaveInterval", std::to_string(config.m_saveInterval));
    set("m_smtp", config.m_smtp);
    set("m_email", config.m_email);
    set("m_userName", config.m_userName);
    set("m_reciveEmail", config.m_reciveEmail);
    set("m_subjectPrefix", config.m_subjectPrefix);
    set("EmailInterval", std::to_string(config.m_emailInterval));
    set("mode", flag(config.m_sending));
    set("sendMode", flag(config.m_periodic));
    set("m_AUpper", FormatFixed2(config.m_upper));
    set("m_ALower", FormatFixed2(config.m_lower));
    set("CurveInner", flag(config.m_curveInner));
    if (!errors.empty() && error)
        *error = errors;
    return errors.empty();
}

std::string MakeSaveFolder(const std::string& dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path full = fs::absolute(dir, ec);
    const std::string shown = ec ? dir : full.string();
    if (dir.empty() || fs::is_directory(full, ec))
        return {};
    fs::create_directories(full, ec);
    if (ec)
        return "SaveFileDirectroy: cannot create the folder " + shown + ": " + ec.message();
    return "SaveFileDirectroy: created the folder " + shown + " for the log files";
}

std::string WhyDefaults(CIniFile& ini, const std::filesystem::path& file)
{
    if (!ini.Found())
        return {};
    if (!ini.IsText()) {
        ini.Parse({});
        return file.string() + " is not text";
    }
    if (!ini.HasSection(kConfigSection))
        return file.string() + " has no [" + kConfigSection + "] section";
    return {};
}

bool LoadForSave(const std::filesystem::path& file, CIniFile& ini, std::string* error)
{
    if (!ini.Load(file, error))
        return false;
    if (ini.IsText())
        return true;
    ini.Parse({});
    if (error)
        *error = file.string() + " is not text; it is left as it is";
    return false;
}

bool LoadConfig(const std::filesystem::path& file, Config& config, std::string* error)
{
    CIniFile ini;
    bool ok = ini.Load(file, error);  // on failure ini is empty: all defaults
    WhyDefaults(ini, file);           // nothing is taken from a file that is not text
    ReadConfig(ini, config);
    return ok;
}

bool SaveConfig(const std::filesystem::path& file, const Config& config, std::string* error)
{
    CIniFile ini;
    if (!LoadForSave(file, ini, error))
        return false;
    std::string setError;
    bool allSet = WriteConfig(ini, config, &setError);
    if (!ini.Save(file, error))
        return false;
    if (!allSet && error)
        *error = setError;
    return allSet;
}

}  // namespace hidvarnok
