// SPDX-License-Identifier: GPL-3.0-or-later
// A small INI (profile) file reader and writer that reads like the Windows
// profile functions and rewrites a file without disturbing what it does not set.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hidvarnok {

// Reading: "[section]" lines open a section, "key=value" lines inside it hold
// the values. Section and key names match case-insensitively (ASCII), blanks
// (spaces, tabs) around names and values are ignored, one pair of matching
// quotes around a value is removed, and only the first section and the first
// key of a name count. Lines whose first non-blank character is ';' or '#' are
// comments; there are no comments after a value (";" is part of it).
//
// Writing: a key that exists is updated on its own line; a new key goes after
// the last key of its section, a new section at the end of the file. Every
// other line stays as it was. A value with blanks at either end, or one that
// is itself quoted, is written inside double quotes so that it reads back
// unchanged. A value holding a line break is refused.
//
// Line ends: a line ends at LF, and the CRs right before it belong to the line
// end, not to the value ("\r\n", "\r\r\n"). Every line is written back with
// its own line end; a new line, and a last line that had none, get CR LF when
// the first line's end holds a CR, else LF. A last line that ends in CRs
// without an LF gets the LF once a line is added after it. A UTF-8 byte order
// mark is kept.
class CIniFile
{
public:
    // Files beyond this size are refused: a settings file is a few hundred bytes.
    static constexpr size_t kMaxFileSize = 1 << 20;

    // Reads the file. A missing file is no failure: the content is empty.
    // Only a regular file of at most kMaxFileSize bytes is read; anything
    // else (a directory, a FIFO, a device, a larger file) is refused without
    // being read, and opening never waits for a writer. On any failure the
    // content is empty and the result false, with the operation and the
    // reason in error ("read ./Config.ini: not a regular file (a FIFO)").
    bool Load(const std::filesystem::path& file, std::string* error = nullptr);
    // Whether the last Load found a file (false for a missing one).
    bool Found() const { return m_found; }

    // Replaces the content with the given text.
    void Parse(std::string_view text);

    // The content as Save writes it.
    std::string Text() const;

    // Writes the whole content to a temporary file in the file's directory,
    // flushes it to disk and renames it over the file, so that a failure
    // leaves the old file as it was. A symbolic link stays a link; its
    // target is replaced. Keeps the old file's permission bits.
    bool Save(const std::filesystem::path& file, std::string* error = nullptr) const;

    // The value of the key, or def when the section or the key is missing.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view def) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    // The keys of the section and their values, in file order; of keys with
    // the same name only the first, as GetString reads them.
    std::vector<std::pair<std::string, std::string>> Keys(std::string_view section) const;
    // The keys of the section given more than once, as first spelt, with how
    // often each is given; in file order.
    std::vector<std::pair<std::string, int>> RepeatedKeys(std::string_view section) const;
    bool HasSection(std::string_view section) const;
    // False when the content holds a NUL byte (binary data) or starts with a
    // UTF-16 byte order mark. Another control character makes only the value
    // that holds it unusable: the readers refuse that value alone.
    bool IsText() const { return m_text; }

    // Sets the value in memory (Save writes it). Refuses, with false and a
    // reason, a value with a line break, a key that is empty or holds '=' or
    // a line break, and a section that is empty or holds ']' or a line break;
    // the content is then unchanged.
    bool SetString(std::string_view section, std::string_view key,
                   std::string_view value, std::string* error = nullptr);

private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\n", "\r\n", "\r\r\n" ...; empty for a last line without one
    };

    std::vector<Line> m_lines;
    std::string m_eol = "\n";  // for new lines
    bool m_bom = false;
    bool m_text = true;
    bool m_found = false;
};

}  // namespace hidvarnok
