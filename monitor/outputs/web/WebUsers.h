// SPDX-License-Identifier: GPL-3.0-or-later
// The users of the web server: an htpasswd file of bcrypt entries (made
// with "htpasswd -B", Debian's apache2-utils), checked with libcrypt; the
// logins it remembers, and the addresses whose logins fail too often.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <sys/stat.h>

namespace hidvarnok {

// Reads a file of secrets named by the settings key `key`: refused when it is
// not a regular file, far larger than such a file, or readable by others
// (PrivateFileRefusal, the program's own group allowed). read, when given,
// gets the file's status. False with the reason, which names the key.
bool ReadSecretFile(const std::string& key, const std::string& file, std::string& text, std::string& error,
                    struct stat* read = nullptr);

// The logins checked lately, so that a browser's or a scraper's every
// request does not cost a bcrypt check: kept as keyed hashes (HMAC-SHA256
// under a key of this process's own) of user and password, a few minutes each.
class CLoginMemory
{
public:
    static constexpr size_t kMaxLogins = 64;
    static constexpr std::chrono::minutes kKeptFor {5};

    CLoginMemory();
    bool Holds(const std::string& user, const char* password) const;
    void Remember(const std::string& user, const char* password);
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    std::string Digest(const std::string& user, const char* password) const;

    std::array<unsigned char, 32> m_key {};
    mutable std::mutex m_mutex;
    std::map<std::string, Clock::time_point> m_until;  // by digest
};

// One bcrypt check to make: the hash a password is checked against (an
// unknown user's is another user's: the same cost, and never a pass).
struct BcryptCheck {
    std::string user;
    std::string hash;
    bool known = false;
};

class CWebUsers
{
public:
    // A check below 2^10 rounds is cheap to guess against; one above 2^14
    // takes a core for seconds, and a few of them hold up every login.
    static constexpr int kMinCost = 10;
    static constexpr int kMaxCost = 14;

    // Reads the users from file (key WebUsersFile). Refused: a file that
    // cannot be read, is not a regular file, or that others, or a group
    // other than this program's own, may read; a line that is not
    // "user:hash", a hash that is not bcrypt ($2y$, $2a$, $2b$) or whose
    // cost is not kMinCost to kMaxCost or not that of the entries before, a
    // user named twice, a file without users. The reason names the line and
    // the user, never a hash.
    bool Load(const std::string& file, std::string& error);

    // Reads the file again when it changed since (another inode, size or
    // time), and forgets the logins it remembers. False with the reason when
    // the changed file is refused: then no login passes until it is right.
    bool ReloadIfChanged(std::string& error);

    // Whether user and password passed lately: no bcrypt check needed.
    bool Remembered(const std::string& user, const char* password) const;
    void Remember(const std::string& user, const char* password);
    // The check of a login naming user: every entry has the same cost, and
    // an unknown user is checked at it too, so neither the time nor the work
    // of a refusal tells who exists. Counted by its cost.
    BcryptCheck CheckFor(const std::string& user);
    // The bcrypt work of check, on copies of its own: it touches nothing
    // else, so it may go on after the users are gone. No copy of the
    // password outlives the call. All of these are safe to call from several
    // threads.
    static bool Matches(const BcryptCheck& check, const char* password);
    // The checks made so far, by their cost.
    std::map<int, unsigned long> ChecksByCost() const;

private:
    bool LoadLocked(const std::string& file, std::string& error);

    mutable std::mutex m_mutex;
    std::string m_file;
    struct stat m_read {};  // the file as it was read
    std::map<std::string, std::string> m_hashes;
    std::string m_decoy;  // the hash an unknown user is checked against
    std::map<int, unsigned long> m_checks;  // by cost
    CLoginMemory m_memory;
};

// The addresses whose logins failed too often: from each, a few failed
// logins a minute, then none is checked until the minute is over.
class CLoginThrottle
{
public:
    static constexpr unsigned kFailuresPerMinute = 5;
    static constexpr size_t kMaxAddresses = 1024;

    // address: the client's address as bytes, any form that names it alone.
    bool Allows(const std::string& address);
    void Failed(const std::string& address);
    // The failures from address in the minute that counts them.
    unsigned FailuresOf(const std::string& address);

private:
    using Clock = std::chrono::steady_clock;
    struct Failures {
        Clock::time_point since;
        unsigned count = 0;
    };
    std::mutex m_mutex;
    std::map<std::string, Failures> m_failures;
};

// What a login given with a request comes to.
// Asked: none was given (a browser's first request), so one is asked for.
enum class LoginResult { Passed, Asked, Failed, TooManyFailures, ServerStopping };

// Checks logins with bcrypt on threads of their own, so that the threads
// that serve answers never wait for a check (a login that passed lately
// needs none: CWebUsers::Remembered). The next check is of the address with
// the fewest failed logins lately, the longest waiting first among equals:
// strangers who guess, from however many addresses, do not keep a first
// login waiting behind their checks. Stop never waits for a check: one in
// progress ends on its own thread, which then touches nothing of the users.
class CLoginChecker
{
public:
    static constexpr unsigned kThreads = 2;
    // Logins waiting from one address, and in all; more are refused at once.
    static constexpr size_t kWaitingPerAddress = CLoginThrottle::kFailuresPerMinute;
    static constexpr size_t kWaiting = 512;

    // Runs on a checker's thread or in Stop; it must not block.
    using Done = std::function<void(LoginResult)>;
    // The bcrypt work; tests give one they can hold.
    using Matcher = std::function<bool(const BcryptCheck&, const char* password)>;

    CLoginChecker(CWebUsers& users, CLoginThrottle& throttle, Matcher matcher = &CWebUsers::Matches);
    // Stop.
    ~CLoginChecker();
    CLoginChecker(const CLoginChecker&) = delete;
    CLoginChecker& operator=(const CLoginChecker&) = delete;

    // Queues the check of user and password, given from address (as
    // CLoginThrottle counts it), and returns at once; done gets the result
    // later. The password is copied until the check, then wiped. A result
    // instead, and nothing queued: TooManyFailures when too many wait,
    // ServerStopping once Stop has begun.
    std::optional<LoginResult> Post(const std::string& user, const char* password, std::string address, Done done);

    // Gives each login waiting or in its check ServerStopping, and returns
    // once every done has run; a check in progress is left to end alone.
    void Stop();

private:
    struct Job {
        std::string user;
        std::string password;
        std::string address;
        Done done;
        bool answered = false;
        ~Job();
    };
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
};

}  // namespace hidvarnok
