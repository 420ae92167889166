// SPDX-License-Identifier: GPL-3.0-or-later
// INI reader and writer: the content is kept as its lines, so that writing one
// key rewrites one line and leaves comments, order and spacing alone.
#include "IniFile.h"

#include "PosixFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hidvarnok {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

bool IsQuoted(std::string_view s)
{
    return s.size() >= 2 && IsQuote(s.front()) && s.back() == s.front();
}

// What one line of the file is. Views point into the line itself.
struct LineInfo {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // trimmed, quotes not yet removed
    size_t valuePos = 0;     // where the value (after blanks) starts in the line
};

LineInfo ClassifyLine(std::string_view line)
{
    LineInfo info;
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '#')
        return info;
    if (text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos)
            return info;
        info.kind = LineInfo::kSection;
        info.name = Trim(text.substr(1, close - 1));
        return info;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return info;
    info.name = Trim(line.substr(0, eq));
    if (info.name.empty())
        return info;
    info.kind = LineInfo::kKey;
    info.valuePos = eq + 1;
    while (info.valuePos < line.size() && IsBlank(line[info.valuePos]))
        ++info.valuePos;
    info.value = Trim(line.substr(info.valuePos));
    return info;
}

std::string ValueText(std::string_view raw)
{
    if (IsQuoted(raw))
        raw = raw.substr(1, raw.size() - 2);
    return std::string(raw);
}

// Calls visit(name, raw value) for the key lines of the first section of the
// name, in file order, until visit returns true.
template <typename Lines, typename Visit>
void VisitKeys(const Lines& lines, std::string_view section, Visit visit)
{
    bool inSection = false;
    for (const auto& line : lines) {
        LineInfo info = ClassifyLine(line.text);
        if (info.kind == LineInfo::kSection) {
            if (inSection)
                return;  // only the first section of the name counts
            inSection = SameName(info.name, section);
        } else if (inSection && info.kind == LineInfo::kKey && visit(info.name, info.value)) {
            return;
        }
    }
}

// The first section's value of key; lines are the file's lines (with .text).
template <typename Lines>
std::optional<std::string> FindValue(const Lines& lines, std::string_view section, std::string_view key)
{
    std::optional<std::string> value;
    VisitKeys(lines, section, [&](std::string_view name, std::string_view raw) {
        if (SameName(name, key))
            value = ValueText(raw);
        return value.has_value();
    });
    return value;
}

// UTF-16 (with its byte order mark) is no text for us, nor is binary data,
// which holds NUL bytes; a stray DEL or escape in one value is still text.
bool IsTextContent(std::string_view text)
{
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")
        return false;
    return text.find('\0') == std::string_view::npos;
}

std::string TypeName(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "of another kind";
}

// A directory keeps the system's own words ("Is a directory").
bool RefuseType(const std::filesystem::path& file, mode_t mode, std::string* error)
{
    SetError(error, S_ISDIR(mode) ? SystemErrorText("read", file.string(), EISDIR)
                                  : "read " + file.string() + ": not a regular file (" + TypeName(mode) + ")");
    return false;
}

bool RefuseSize(const std::filesystem::path& file, std::string* error)
{
    SetError(error, "read " + file.string() + ": larger than "
                        + std::to_string(CIniFile::kMaxFileSize >> 20) + " MiB, not a settings file");
    return false;
}

// The text that reads back as value.
std::string EncodeValue(std::string_view value)
{
    bool needsQuotes = !value.empty()
        && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value));
    if (!needsQuotes)
        return std::string(value);
    std::string text = "\"";
    text += value;
    text += '"';
    return text;
}

}  // namespace

bool CIniFile::Load(const std::filesystem::path& file, std::string* error)
{
    Parse({});
    m_found = false;
    auto fail = [&](std::string_view operation, int err) {
        SetError(error, SystemErrorText(operation, file.string(), err));
        return false;
    };
    // The type is checked before opening, so that a FIFO, a device or a
    // socket is never opened at all; O_NONBLOCK keeps a FIFO put in its
    // place meanwhile from holding the open until a writer comes.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return errno == ENOENT ? true : fail("read", errno);
    if (!S_ISREG(st.st_mode))
        return RefuseType(file, st.st_mode, error);
    if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize)
        return RefuseSize(file, error);
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? true : fail("open", errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        return S_ISREG(st.st_mode) ? fail("stat", err) : RefuseType(file, st.st_mode, error);
    }
    // Read one byte beyond the bound, to tell a file that grew past it.
    std::string text;
    char buffer[8192];
    while (text.size() <= kMaxFileSize) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return fail("read", err);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (text.size() > kMaxFileSize)
        return RefuseSize(file, error);
    Parse(text);
    m_found = true;
    return true;
}

void CIniFile::Parse(std::string_view text)
{
    m_lines.clear();
    m_eol = "\n";
    m_bom = text.substr(0, kBom.size()) == kBom;
    if (m_bom)
        text.remove_prefix(kBom.size());
    m_text = IsTextContent(text);
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The CRs before the LF (or before the end of the file) end the line.
        size_t textEnd = line.find_last_not_of('\r') + 1;  // npos + 1 = 0: only CRs
        end = end == std::string_view::npos ? text.size() : end + 1;
        m_lines.push_back({std::string(line.substr(0, textEnd)), std::string(text.substr(textEnd, end - textEnd))});
        text.remove_prefix(end);
    }
    if (!m_lines.empty() && m_lines.front().end.find('\r') != std::string::npos)
        m_eol = "\r\n";
}

std::string CIniFile::Text() const
{
    std::string text;
    if (m_bom)
        text += kBom;
    for (const Line& line : m_lines) {
        text += line.text;
        const std::string& end = line.end.empty() ? m_eol : line.end;
        text += end;
        // A last line that ended in CRs alone gets its LF once a line follows
        // it: a line starts only after an LF.
        if (end.back() != '\n' && &line != &m_lines.back())
            text += '\n';
    }
    return text;
}

bool CIniFile::Save(const std::filesystem::path& file, std::string* error) const
{
    return ReplaceFile(file, Text(), FileDurability::Synced, error);
}

std::string CIniFile::GetString(std::string_view section, std::string_view key,
                                std::string_view def) const
{
    std::optional<std::string> value = FindValue(m_lines, section, key);
    return value ? *value : std::string(def);
}

std::vector<std::pair<std::string, std::string>> CIniFile::Keys(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> keys;
    VisitKeys(m_lines, section, [&](std::string_view name, std::string_view raw) {
        const auto same = [&](const auto& key) { return SameName(key.first, name); };
        if (std::none_of(keys.begin(), keys.end(), same))
            keys.emplace_back(name, ValueText(raw));
        return false;
    });
    return keys;
}

std::vector<std::pair<std::string, int>> CIniFile::RepeatedKeys(std::string_view section) const
{
    std::vector<std::pair<std::string, int>> counts;
    VisitKeys(m_lines, section, [&](std::string_view name, std::string_view) {
        const auto same = [&](const auto& key) { return SameName(key.first, name); };
        if (auto found = std::find_if(counts.begin(), counts.end(), same); found != counts.end())
            ++found->second;
        else
            counts.emplace_back(name, 1);
        return false;
    });
    counts.erase(std::remove_if(counts.begin(), counts.end(), [](const auto& key) { return key.second < 2; }),
                 counts.end());
    return counts;
}

bool CIniFile::HasKey(std::string_view section, std::string_view key) const
{
    return FindValue(m_lines, section, key).has_value();
}

bool CIniFile::HasSection(std::string_view section) const
{
    for (const Line& line : m_lines) {
        LineInfo info = ClassifyLine(line.text);
        if (info.kind == LineInfo::kSection && SameName(info.name, section))
            return true;
    }
    return false;
}

bool CIniFile::SetString(std::string_view section, std::string_view key,
                         std::string_view value, std::string* error)
{
    std::string where = "[" + std::string(section) + "] " + std::string(key);
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos) {
        SetError(error, "set " + where + ": invalid section name");
        return false;
    }
    if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos
        || key.front() == '[' || key.front() == ';' || key.front() == '#') {
        SetError(error, "set " + where + ": invalid key name");
        return false;
    }
    if (HasLineBreak(value)) {
        SetError(error, "set " + where + ": the value holds a line break");
        return false;
    }
    std::string encoded = EncodeValue(value);

    size_t header = m_lines.size();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        LineInfo info = ClassifyLine(m_lines[i].text);
        if (info.kind == LineInfo::kSection && SameName(info.name, section)) {
            header = i;
            break;
        }
    }
    if (header == m_lines.size()) {
        m_lines.push_back({"[" + std::string(section) + "]", m_eol});
        m_lines.push_back({std::string(key) + "=" + encoded, m_eol});
        return true;
    }
    size_t insertAt = header + 1;
    for (size_t i = header + 1; i < m_lines.size(); ++i) {
        LineInfo info = ClassifyLine(m_lines[i].text);
        if (info.kind == LineInfo::kSection)
            break;
        if (info.kind != LineInfo::kKey)
            continue;
        if (SameName(info.name, key)) {
            // Keep the line's own spelling of the key and its spacing.
            m_lines[i].text = m_lines[i].text.substr(0, info.valuePos) + encoded;
            return true;
        }
        insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                   Line{std::string(key) + "=" + encoded, m_eol});
    return true;
}

}  // namespace hidvarnok
