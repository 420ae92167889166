// See Secrets.h.
#include "Secrets.h"

#include "PosixFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

// The first line of a file, without its line end.
bool ReadFirstLine(const std::string& file, std::string& line, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "open " + file + ": " + std::strerror(errno);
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
            error = key + ": stat " + passwordFile + ": " + std::strerror(errno);
            return false;
        }
        std::string refusal = hidvarnok::PrivateFileRefusal(key, passwordFile, info, hidvarnok::PrivateGroup::None);
        if (!refusal.empty()) {
            error = std::move(refusal);
            return false;
        }
        return ReadFirstLine(passwordFile, password, error);
    }
    const char* credentials = std::getenv("CREDENTIALS_DIRECTORY");
    if (!credentials || !*credentials)
        return true;
    const std::string file = std::string(credentials) + "/" + credential;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return true;
    return ReadFirstLine(file, password, error);
}

