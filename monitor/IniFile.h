// A small INI (profile) file reader and writer that reads like the Windows
// profile functions and rewrites a file without disturbing what it does not set.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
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
// Line ends: CR LF and LF are both read; the file is written with the line end
// of its first line (LF for a new file). A UTF-8 byte order mark is kept.
class CIniFile
{
public:
    // Reads the file. A missing file is no failure: the content is empty.
    // On any other failure the content is empty and the result false, with
    // the operation and the reason in error ("read ./Config.ini: Is a directory").
    bool Load(const std::filesystem::path& file, std::string* error = nullptr);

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

    // Sets the value in memory (Save writes it). Refuses, with false and a
    // reason, a value with a line break, a key that is empty or holds '=' or
    // a line break, and a section that is empty or holds ']' or a line break;
    // the content is then unchanged.
    bool SetString(std::string_view section, std::string_view key,
                   std::string_view value, std::string* error = nullptr);

private:
    std::vector<std::string> m_lines;  // without their line ends
    std::string m_eol = "\n";
    bool m_bom = false;
};

}  // namespace hidvarnok
