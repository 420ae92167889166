// SPDX-License-Identifier: GPL-3.0-or-later
// See ThermometerNames.h. Each form is read back in one way only: an escape
// starts with a character (or pair) that nothing else writes there, so no two
// texts give one form, and only equal names meet.
#include "ThermometerNames.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <string_view>

namespace hidvarnok {
namespace {

// Longest file name of Linux file systems (NAME_MAX).
constexpr std::size_t kMaxFolderBytes = 255;

struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;  // 0: the byte there starts no UTF-8 character
};

Utf8Char ReadUtf8(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size())
        return {};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (byte & 0x3F);
    }
    // Overlong forms and surrogates are no UTF-8.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, length};
}

// Calls visit(character, its bytes) along text; a byte that starts no UTF-8
// character comes alone, with length 0.
template <typename Visit>
void ForEachChar(std::string_view text, Visit visit)
{
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = ReadUtf8(text, at);
        const std::size_t length = std::max<std::size_t>(c.length, 1);
        visit(c, text.substr(at, length));
        at += length;
    }
}

bool IsControl(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// The zero-width joiner and non-joiner: ordinary text inside emoji
// ("woman" ZWJ "microscope") and Persian words, where they choose a glyph.
bool IsJoinerControl(char32_t code)
{
    return code == 0x200C || code == 0x200D;
}

// Unicode's format characters (category Cf) but the joiners: bidirectional
// overrides that show "evil" as "live", zero-width marks that make
// look-alike names.
bool IsFormat(char32_t code)
{
    return QChar::category(code) == QChar::Other_Format && !IsJoinerControl(code);
}

// What a reader sees of a character: not blanks, not the joiners.
bool IsVisible(char32_t code)
{
    return !IsJoinerControl(code) && !QChar::isSpace(code);
}

// libmosquitto refuses topics holding these.
bool IsNonCharacter(char32_t code)
{
    return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void AppendHex(std::string& out, char c)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

// text with every byte of the characters that escape(c) picks written as
// lead and two hex digits.
template <typename Pick>
std::string Escaped(std::string_view text, std::string_view lead, Pick escape)
{
    std::string out;
    ForEachChar(text, [&](const Utf8Char& c, std::string_view bytes) {
        if (!escape(c)) {
            out += bytes;
            return;
        }
        for (char byte : bytes) {
            out += lead;
            AppendHex(out, byte);
        }
    });
    return out;
}

// Letters, digits and `kept` stay; `blank` is written as `lead` unless
// `marker` follows it; every other byte is lead, marker and two hex digits.
// A lead followed by the marker is thus always an escape, a lone lead always
// the blank (lead is never kept, marker always is).
std::string IdPart(std::string_view text, char blank, char lead, char marker, std::string_view kept)
{
    std::string part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsAsciiLetterOrDigit(c) || kept.find(c) != std::string_view::npos) {
            part += c;
        } else if (c == blank && (i + 1 == text.size() || text[i + 1] != marker)) {
            part += lead;
        } else {
            part += lead;
            part += marker;
            AppendHex(part, c);
        }
    }
    return part;
}

// Control characters and bytes that are not UTF-8 as "\x09", for messages.
std::string Shown(std::string_view text)
{
    return Escaped(text, "\\x",
                   [](const Utf8Char& c) { return c.length == 0 || IsControl(c.code) || IsFormat(c.code); });
}

// Why name cannot be used; empty when it can.
std::string Refusal(const std::string& name)
{
    std::string why;
    bool visible = false;
    ForEachChar(name, [&](const Utf8Char& c, std::string_view) {
        if (why.empty() && c.length == 0)
            why = "is not UTF-8";
        else if (why.empty() && IsControl(c.code))
            why = "holds a control character";
        else if (why.empty() && IsFormat(c.code))
            why = "holds a format character";
        visible = visible || IsVisible(c.code);
    });
    if (why.empty() && !visible)
        why = "has no visible character";
    const std::size_t folderBytes = ThermometerFolder(name).size();
    if (why.empty() && folderBytes > kMaxFolderBytes)
        why = "is too long: its folder would have " + std::to_string(folderBytes) + " bytes, at most "
            + std::to_string(kMaxFolderBytes);
    return why;
}

// Locations match as Config.ini matches keys.
std::string LocationKey(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

using Entry = std::pair<std::string, std::string>;  // location, name

std::string Shown(const Entry& entry)
{
    return Shown(entry.first) + "=" + Shown(entry.second);
}

// "a, b and c"
std::string Listed(const std::vector<const Entry*>& entries)
{
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += i + 1 == entries.size() ? " and " : ", ";
        text += Shown(*entries[i]);
    }
    return text;
}

}  // namespace

CThermometerNames::CThermometerNames(const CIniFile& ini)
{
    const std::string section = std::string("[") + kThermometersSection + "]: ";
    const std::vector<Entry> entries = ini.Keys(kThermometersSection);
    std::map<std::string, std::vector<const Entry*>> byName;
    for (const Entry& entry : entries) {
        const auto& [location, name] = entry;
        if (name.empty())
            continue;
        m_locations.push_back(location);
        std::string why = Refusal(name);
        // That thermometer's own name, whenever it has no other.
        for (const Entry& other : entries)
            if (why.empty() && &other != &entry && LocationKey(other.first) == LocationKey(name))
                why = "is the location of the entry " + Shown(other);
        // Names that differ only in how their characters are composed
        // ("Café" precomposed and decomposed) look the same: they meet.
        if (why.empty())
            byName[QString::fromStdString(name).normalized(QString::NormalizationForm_C).toStdString()].push_back(
                &entry);
        else
            m_problems.push_back(section + Shown(entry) + " " + why + "; " + Shown(location) + " uses its location");
    }
    for (const auto& [composed, named] : byName) {
        if (named.size() == 1)
            m_names[LocationKey(named.front()->first)] = named.front()->second;
        else
            m_problems.push_back(section + Listed(named) + " give the same name; "
                                 + (named.size() == 2 ? "both" : "all") + " use their location");
    }
}

std::string CThermometerNames::NameOf(const std::string& location) const
{
    const auto found = m_names.find(LocationKey(location));
    return found == m_names.end() ? location : found->second;
}

std::string ThermometerFolder(const std::string& name)
{
    if (name.empty())
        return "%";
    // "." and ".." name no folder of their own.
    const bool dotsOnly = name.find_first_not_of('.') == std::string::npos;
    std::string folder;
    for (char c : name) {
        if (c == '%' || c == '/' || c == '\0' || (dotsOnly && folder.empty())) {
            folder += '%';
            AppendHex(folder, c);
        } else {
            folder += c;
        }
    }
    return folder;
}

std::string TopicLevel(const std::string& text)
{
    return Escaped(text, "%", [](const Utf8Char& c) {
        return c.length == 0 || IsControl(c.code) || IsNonCharacter(c.code) || c.code == '%' || c.code == '/'
            || c.code == '+' || c.code == '#';
    });
}

std::string NameIdPart(const std::string& name)
{
    return IdPart(name, ' ', '_', '-', "-");
}

std::string HostIdPart(const std::string& host)
{
    return IdPart(host, '-', '-', 'x', "");
}

}  // namespace hidvarnok
