// SPDX-License-Identifier: GPL-3.0-or-later
// Small POSIX file helpers of the INI writer, the reading log, the
// metrics file and the files that hold secrets.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace hidvarnok {

// "open /x/y.csv: Permission denied": the operation, what it was done on,
// and the system's text for err.
std::string SystemErrorText(std::string_view operation, std::string_view what, int err);

// Writes all of data, going on after short writes and interruptions; false
// with errno set when the system refuses the rest.
bool WriteAll(int fd, std::string_view data);

// A file descriptor of its own, closed when it goes.
class CFileDescriptor
{
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor();
    CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(other.Release()) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Gives the descriptor up to whoever closes it now.
    int Release();

private:
    int m_fd = -1;
};

enum class FileDurability { Synced, Unsynced };

// Writes content to a temporary file in the file's directory and renames it
// over the file, so readers see the old or the new content, never a part.
// Synced flushes the data and the rename to disk first. A symbolic link
// stays a link; its target is replaced. Keeps the old file's permission bits.
bool ReplaceFile(const std::filesystem::path& file, std::string_view content, FileDurability durability,
                 std::string* error);

// Who besides its owner may read a file that holds secrets.
enum class PrivateGroup {
    None,     // nobody
    OwnGroup  // also the group this program runs as (a service's own group), read only
};

// Why a file of secrets, named by the settings key `key` and described by
// info, is refused: when others, or a group that `group` does not allow, may
// read, write or run it; the text says how to make it private. Empty when
// the file may be used.
std::string PrivateFileRefusal(std::string_view key, const std::string& file, const struct stat& info,
                               PrivateGroup group);

}  // namespace hidvarnok
