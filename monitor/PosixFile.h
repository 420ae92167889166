// Small POSIX file helpers of the INI writer, the reading log and the
// metrics file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace hidvarnok {

// "open /x/y.csv: Permission denied": the operation, what it was done on,
// and the system's text for err.
std::string SystemErrorText(std::string_view operation, std::string_view what, int err);

// Writes all of data, going on after short writes and interruptions; false
// with errno set when the system refuses the rest.
bool WriteAll(int fd, std::string_view data);

enum class FileDurability { Synced, Unsynced };

// Writes content to a temporary file in the file's directory and renames it
// over the file, so readers see the old or the new content, never a part.
// Synced flushes the data and the rename to disk first. A symbolic link
// stays a link; its target is replaced. Keeps the old file's permission bits.
bool ReplaceFile(const std::filesystem::path& file, std::string_view content, FileDurability durability,
                 std::string* error);

}  // namespace hidvarnok
