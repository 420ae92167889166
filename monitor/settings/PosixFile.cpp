// SPDX-License-Identifier: GPL-3.0-or-later
// Small POSIX file helpers; see PosixFile.h.
#include "PosixFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hidvarnok {

std::string SystemErrorText(std::string_view operation, std::string_view what, int err)
{
    std::string text(operation);
    text += ' ';
    text += what;
    text += ": ";
    text += std::strerror(err);
    return text;
}

CFileDescriptor::~CFileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

int CFileDescriptor::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool ReplaceFile(const std::filesystem::path& file, std::string_view content, FileDurability durability,
                 std::string* error)
{
    namespace fs = std::filesystem;
    static std::atomic<unsigned> counter{0};
    auto fail = [error](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };

    // Replace the target of a link, not the link itself.
    fs::path target = file;
    std::error_code ec;
    if (fs::is_symlink(file, ec)) {
        fs::path resolved = fs::canonical(file, ec);
        if (!ec)
            target = resolved;
    }
    const fs::path dir = target.parent_path();
    const fs::path temp = (dir.empty() ? fs::path(".") : dir)
        / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-"
           + std::to_string(counter++));

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(SystemErrorText("create", temp.string(), errno));
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0)
        (void)::fchmod(fd, old.st_mode & 07777);  // best effort; the content matters more

    const bool synced = durability == FileDurability::Synced;
    const char* failed = nullptr;
    if (!WriteAll(fd, content))
        failed = "write";
    else if (synced && ::fsync(fd) != 0)
        failed = "fsync";
    int err = failed ? errno : 0;
    if (::close(fd) != 0 && !failed) {
        failed = "close";
        err = errno;
    }
    if (failed) {
        ::unlink(temp.c_str());
        return fail(SystemErrorText(failed, temp.string(), err));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        return fail(SystemErrorText("rename", temp.string() + " to " + target.string(), err));
    }
    if (synced) {
        // Make the rename itself durable. The new file is complete either
        // way, so a failure here is not reported.
        const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            (void)::fsync(dirFd);
            ::close(dirFd);
        }
    }
    return true;
}

std::string PrivateFileRefusal(std::string_view key, const std::string& file, const struct stat& info,
                               PrivateGroup group)
{
    const bool ownGroupReads = group == PrivateGroup::OwnGroup && info.st_gid == ::getegid()
        && (info.st_mode & S_IRWXG) == S_IRGRP;
    if (!(info.st_mode & S_IRWXO) && (!(info.st_mode & S_IRWXG) || ownGroupReads))
        return {};
    std::string text = std::string(key) + ": " + file
        + " may be read by group or others; refused. Make it private: chmod 600 " + file;
    if (group == PrivateGroup::OwnGroup) {
        const struct group* own = ::getgrgid(::getegid());
        const std::string name = own ? own->gr_name : std::to_string(::getegid());
        text += " (or chgrp " + name + " " + file + " and chmod 640 " + file + ")";
    }
    return text;
}

}  // namespace hidvarnok
