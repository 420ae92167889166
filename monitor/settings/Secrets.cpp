// SPDX-License-Identifier: GPL-3.0-or-later
// See Secrets.h.
#include "Secrets.h"

#include "PosixFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What to do about a file this process may not read: who it runs as, and
// the owner and mode that would work.
std::string PermissionHint(const std::string& file)
{
    const uid_t uid = ::geteuid();
    const struct passwd* user = ::getpwuid(uid);
    const std::string name = user ? user->pw_name : std::to_string(uid);
    return "; this process runs as user " + name + " (uid " + std::to_string(uid) + "): make the file " + name
        + "'s, readable by it alone, in directories it may enter (chown " + name + " " + file + "; chmod 600 "
        + file + ")";
}

// "open FILE: Permission denied" and, for a permission, what would work.
std::string OpenFailure(const std::string& call, const std::string& file, int error)
{
    return call + " " + file + ": " + std::strerror(error) + (error == EACCES ? PermissionHint(file) : "");
}

// The first line of a file, without its line end.
bool ReadFirstLine(const std::string& key, const std::string& file, std::string& line, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = (key.empty() ? "" : key + ": ") + OpenFailure("open", file, errno);
        return false;
    }
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

}  // namespace

bool ReadPrivatePassword(const std::string& key, const std::string& passwordFile, const std::string& credential,
                         std::string& password, std::string& error)
{
    password.clear();
    if (!passwordFile.empty()) {
        struct stat info {};
        if (::stat(passwordFile.c_str(), &info) != 0) {
            error = key + ": " + OpenFailure("stat", passwordFile, errno);
            return false;
        }
        std::string refusal = hidvarnok::PrivateFileRefusal(key, passwordFile, info, hidvarnok::PrivateGroup::None);
        if (!refusal.empty()) {
            error = std::move(refusal);
            return false;
        }
        return ReadFirstLine(key, passwordFile, password, error);
    }
    const char* credentials = std::getenv("CREDENTIALS_DIRECTORY");
    if (!credentials || !*credentials)
        return true;
    const std::string file = std::string(credentials) + "/" + credential;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return true;
    return ReadFirstLine("credential " + credential, file, password, error);
}

