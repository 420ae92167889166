// See WebUsers.h.
#include "WebUsers.h"

#include "PosixFile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <crypt.h>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hidvarnok {
namespace {

constexpr char kKey[] = "WebUsersFile";
// A users file is a few lines; anything far larger is not one.
constexpr off_t kMaxFileSize = 1 << 20;

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// "$2y$10$" and 53 characters of salt and hash.
bool IsBcrypt(std::string_view hash)
{
    const bool prefix = StartsWith(hash, "$2y$") || StartsWith(hash, "$2a$") || StartsWith(hash, "$2b$");
    return prefix && hash.size() == 60 && std::isdigit(static_cast<unsigned char>(hash[4]))
        && std::isdigit(static_cast<unsigned char>(hash[5])) && hash[6] == '$';
}

// What a hash that is not bcrypt is, without a character of it.
std::string KindOf(std::string_view hash)
{
    if (StartsWith(hash, "$2"))
        return "a bcrypt hash that is cut or broken";
    if (StartsWith(hash, "$apr1$"))
        return "an MD5 hash (htpasswd -m)";
    if (StartsWith(hash, "{SHA}"))
        return "a SHA-1 hash (htpasswd -s)";
    if (StartsWith(hash, "$"))
        return "a crypt hash of another kind";
    return "a DES crypt hash or a password in clear";
}

bool ReadAll(int fd, std::string& text)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Equal in a time that depends on the lengths only.
bool SameBytes(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// crypt_r's state, which holds the password while it works: wiped before it goes.
struct CryptState {
    crypt_data data {};
    CryptState() = default;
    CryptState(const CryptState&) = delete;
    CryptState& operator=(const CryptState&) = delete;
    ~CryptState() { ::explicit_bzero(&data, sizeof(data)); }
};

// Why the open file cannot be the users file; empty when it can, with its text read.
std::string Refusal(int fd, const std::string& file, std::string& text)
{
    const std::string where = std::string(kKey) + ": ";
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return where + SystemErrorText("stat", file, errno);
    if (!S_ISREG(info.st_mode))
        return where + "read " + file + ": not a regular file";
    if (info.st_size > kMaxFileSize)
        return where + "read " + file + ": too large for a users file";
    std::string refusal = PrivateFileRefusal(kKey, file, info, PrivateGroup::OwnGroup);
    if (refusal.empty() && !ReadAll(fd, text))
        refusal = where + SystemErrorText("read", file, errno);
    return refusal;
}

}  // namespace

bool CWebUsers::Load(const std::string& file, std::string& error)
{
    m_hashes.clear();
    const std::string where = std::string(kKey) + ": ";
    const CFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid()) {
        error = where + SystemErrorText("open", file, errno);
        return false;
    }
    std::string text;
    if (std::string refusal = Refusal(fd.Get(), file, text); !refusal.empty()) {
        error = std::move(refusal);
        return false;
    }
    std::map<std::string, std::string> hashes;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const std::string at = where + file + " line " + std::to_string(number);
        const auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            error = at + ": not user:hash";
            return false;
        }
        const std::string user = line.substr(0, colon);
        const std::string hash = line.substr(colon + 1);
        const std::string who = at + " (user \"" + user + "\"): ";
        if (!IsBcrypt(hash)) {
            error = who + KindOf(hash) + "; only bcrypt is taken. Set the password again with htpasswd -B "
                + file + " " + user;
            return false;
        }
        if (!hashes.emplace(user, hash).second) {
            error = who + "named before";
            return false;
        }
    }
    if (hashes.empty()) {
        error = where + file + " holds no users; add one with htpasswd -B " + file + " NAME";
        return false;
    }
    m_hashes = std::move(hashes);
    return true;
}

bool CWebUsers::Check(const std::string& user, const char* password) const
{
    if (m_hashes.empty())
        return false;
    const auto found = m_hashes.find(user);
    // An unknown user is checked against a hash of the same cost, then refused.
    const std::string& hash = found != m_hashes.end() ? found->second : m_hashes.begin()->second;
    const auto state = std::make_unique<CryptState>();
    const char* result = ::crypt_r(password, hash.c_str(), &state->data);
    const bool same = result && SameBytes(result, hash);
    return same && found != m_hashes.end();
}

}  // namespace hidvarnok
