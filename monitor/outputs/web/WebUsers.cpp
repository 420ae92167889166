// See WebUsers.h.
#include "WebUsers.h"

#include "PosixFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <crypt.h>
#include <fcntl.h>
#include <memory>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hidvarnok {
namespace {

constexpr char kKey[] = "WebUsersFile";
// A users file or a key is a few lines; anything far larger is not one.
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

// The cost of a bcrypt hash: 2 to the cost rounds.
int CostOf(std::string_view hash)
{
    return (hash[4] - '0') * 10 + (hash[5] - '0');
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

}  // namespace

bool ReadSecretFile(const std::string& key, const std::string& file, std::string& text, std::string& error,
                    struct stat* read)
{
    const std::string where = key + ": ";
    const CFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) {
        error = where + SystemErrorText("open", file, errno);
        return false;
    }
    if (read)
        *read = info;
    if (!S_ISREG(info.st_mode))
        error = where + "read " + file + ": not a regular file";
    else if (info.st_size > kMaxFileSize)
        error = where + "read " + file + ": too large for a file of secrets";
    else if (std::string refusal = PrivateFileRefusal(key, file, info, PrivateGroup::OwnGroup); !refusal.empty())
        error = std::move(refusal);
    else if (!ReadAll(fd.Get(), text))
        error = where + SystemErrorText("read", file, errno);
    else
        return true;
    return false;
}

bool CWebUsers::Load(const std::string& file, std::string& error)
{
    const std::lock_guard lock(m_mutex);
    return LoadLocked(file, error);
}

bool CWebUsers::LoadLocked(const std::string& file, std::string& error)
{
    m_file = file;
    m_hashes.clear();
    m_costliest.clear();
    m_memory.Clear();
    m_read = {};  // as a file that is gone: the same until it is back
    const std::string where = std::string(kKey) + ": ";
    std::string text;
    if (!ReadSecretFile(kKey, file, text, error, &m_read))
        return false;
    std::map<std::string, std::string> hashes;
    std::string costliest;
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
        // libcrypt takes 04 to 31; beyond, no password would ever pass.
        if (CostOf(hash) < 4 || CostOf(hash) > 31) {
            error = who + "bcrypt cost " + hash.substr(4, 2) + ", outside 04 to 31. Set the password again with "
                + "htpasswd -B -C 10 " + file + " " + user;
            return false;
        }
        if (!hashes.emplace(user, hash).second) {
            error = who + "named before";
            return false;
        }
        if (costliest.empty() || CostOf(hash) > CostOf(costliest))
            costliest = hash;
    }
    if (hashes.empty()) {
        error = where + file + " holds no users; add one with htpasswd -B " + file + " NAME";
        return false;
    }
    m_hashes = std::move(hashes);
    m_costliest = std::move(costliest);
    return true;
}

bool CWebUsers::ReloadIfChanged(std::string& error)
{
    const std::lock_guard lock(m_mutex);
    struct stat now {};
    if (::stat(m_file.c_str(), &now) != 0)
        now = {};
    const bool same = now.st_dev == m_read.st_dev && now.st_ino == m_read.st_ino
        && now.st_size == m_read.st_size && now.st_mtim.tv_sec == m_read.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == m_read.st_mtim.tv_nsec && now.st_ctim.tv_sec == m_read.st_ctim.tv_sec
        && now.st_ctim.tv_nsec == m_read.st_ctim.tv_nsec;
    // A refused file is said once: the next look finds it as it was read.
    return same || LoadLocked(m_file, error);
}

bool CWebUsers::Remembered(const std::string& user, const char* password) const
{
    return m_memory.Holds(user, password);
}

bool CWebUsers::Check(const std::string& user, const char* password)
{
    std::string hash;
    bool known = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_hashes.empty())
            return false;
        const auto found = m_hashes.find(user);
        known = found != m_hashes.end();
        // An unknown user is checked against a hash of the highest cost, then refused.
        hash = known ? found->second : m_costliest;
    }
    const auto state = std::make_unique<CryptState>();
    const char* result = ::crypt_r(password, hash.c_str(), &state->data);
    const bool passed = known && result && SameBytes(result, hash);
    if (passed)
        m_memory.Remember(user, password);
    return passed;
}

CLoginMemory::CLoginMemory()
{
    if (::RAND_bytes(m_key.data(), static_cast<int>(m_key.size())) != 1)
        throw std::runtime_error("no random bytes for the web server's login memory");
}

std::string CLoginMemory::Digest(const std::string& user, const char* password) const
{
    // The user cannot hold a colon, so user and password cannot run into
    // another pair's.
    std::string text = user + ':' + password;
    unsigned char digest[32];
    unsigned int length = 0;
    ::HMAC(EVP_sha256(), m_key.data(), static_cast<int>(m_key.size()),
           reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    ::explicit_bzero(text.data(), text.size());
    return std::string(reinterpret_cast<const char*>(digest), length);
}

bool CLoginMemory::Holds(const std::string& user, const char* password) const
{
    const std::string digest = Digest(user, password);
    const std::lock_guard lock(m_mutex);
    const auto found = m_until.find(digest);
    return found != m_until.end() && Clock::now() < found->second;
}

void CLoginMemory::Remember(const std::string& user, const char* password)
{
    const std::string digest = Digest(user, password);
    const auto now = Clock::now();
    const std::lock_guard lock(m_mutex);
    if (m_until.size() >= kMaxLogins) {
        for (auto it = m_until.begin(); it != m_until.end();)
            it = it->second <= now ? m_until.erase(it) : std::next(it);
    }
    if (m_until.size() >= kMaxLogins)
        m_until.erase(std::min_element(m_until.begin(), m_until.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; }));
    m_until[digest] = now + kKeptFor;
}

void CLoginMemory::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_until.clear();
}

bool CLoginThrottle::Allows(const std::string& address)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_failures.find(address);
    return found == m_failures.end() || found->second.count < kFailuresPerMinute
        || Clock::now() - found->second.since >= std::chrono::minutes(1);
}

void CLoginThrottle::Failed(const std::string& address)
{
    const auto now = Clock::now();
    const auto over = [now](const Failures& f) { return now - f.since >= std::chrono::minutes(1); };
    const std::lock_guard lock(m_mutex);
    if (m_failures.size() >= kMaxAddresses && m_failures.count(address) == 0) {
        for (auto it = m_failures.begin(); it != m_failures.end();)
            it = over(it->second) ? m_failures.erase(it) : std::next(it);
        if (m_failures.size() >= kMaxAddresses)
            m_failures.erase(std::min_element(m_failures.begin(), m_failures.end(),
                                              [](const auto& a, const auto& b) { return a.second.since < b.second.since; }));
    }
    Failures& failures = m_failures[address];
    if (failures.count == 0 || over(failures))
        failures = Failures {now, 0};
    ++failures.count;
}

CLoginChecker::CLoginChecker(CWebUsers& users, CLoginThrottle& throttle)
    : m_users(users), m_throttle(throttle), m_thread([this] { Run(); })
{
}

CLoginChecker::~CLoginChecker()
{
    Stop();
}

CLoginChecker::Job::~Job()
{
    ::explicit_bzero(password.data(), password.size());
}

bool CLoginChecker::Post(const std::string& user, const char* password, std::string address, Done done)
{
    auto job = std::make_unique<Job>();
    job->user = user;
    job->password = password;
    job->address = std::move(address);
    job->done = std::move(done);
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void CLoginChecker::Stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CLoginChecker::Run()
{
    for (;;) {
        std::unique_ptr<Job> job;
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            stopping = m_stopping;
        }
        job->done(stopping ? LoginResult::ServerStopping : Check(*job));
    }
}

LoginResult CLoginChecker::Check(const Job& job)
{
    // The same login may wait more than once (a browser's requests side by
    // side): the first check serves the others.
    if (m_users.Remembered(job.user, job.password.c_str()))
        return LoginResult::Passed;
    // Failures counted while this one waited count too.
    if (!m_throttle.Allows(job.address))
        return LoginResult::TooManyFailures;
    if (m_users.Check(job.user, job.password.c_str()))
        return LoginResult::Passed;
    m_throttle.Failed(job.address);
    return LoginResult::Failed;
}

}  // namespace hidvarnok
