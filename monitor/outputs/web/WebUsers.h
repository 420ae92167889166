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

class CWebUsers
{
public:
    // Reads the users from file (key WebUsersFile). Refused: a file that
    // cannot be read, is not a regular file, or that others, or a group
    // other than this program's own, may read; a line that is not
    // "user:hash", a hash that is not bcrypt ($2y$, $2a$, $2b$) or whose
    // cost is not 04 to 31, a user named twice, a file without users. The
    // reason names the line and the user, never a hash.
    bool Load(const std::string& file, std::string& error);

    // Reads the file again when it changed since (another inode, size or
    // time), and forgets the logins it remembers. False with the reason when
    // the changed file is refused: then no login passes until it is right.
    bool ReloadIfChanged(std::string& error);

    // Whether user and password passed lately: no bcrypt check needed.
    bool Remembered(const std::string& user, const char* password) const;
    // Whether password is the user's, by a bcrypt check; a pass is
    // remembered. An unknown user costs as long as the costliest known one,
    // so the time of an answer does not tell who exists. Neither makes a
    // copy of the password that outlives the call. Both are safe to call
    // from several threads.
    bool Check(const std::string& user, const char* password);

private:
    bool LoadLocked(const std::string& file, std::string& error);

    mutable std::mutex m_mutex;
    std::string m_file;
    struct stat m_read {};  // the file as it was read
    std::map<std::string, std::string> m_hashes;
    std::string m_costliest;  // the hash an unknown user is checked against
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
enum class LoginResult { Passed, Failed, TooManyFailures, ServerStopping };

// Checks logins with bcrypt on a thread of its own, one after another, so
// that the threads that serve answers never wait for a check (a login that
// passed lately needs none: CWebUsers::Remembered).
class CLoginChecker
{
public:
    // Runs on the checker's thread; it must not block.
    using Done = std::function<void(LoginResult)>;

    CLoginChecker(CWebUsers& users, CLoginThrottle& throttle);
    // Stop.
    ~CLoginChecker();
    CLoginChecker(const CLoginChecker&) = delete;
    CLoginChecker& operator=(const CLoginChecker&) = delete;

    // Queues the check of user and password, given from address (as
    // CLoginThrottle counts it), and returns at once; done gets the result.
    // The password is copied until the check, then wiped. False, with
    // nothing queued, once Stop has begun.
    bool Post(const std::string& user, const char* password, std::string address, Done done);

    // Lets the check in progress end, gives each waiting one
    // ServerStopping, and ends the thread: every done has run.
    void Stop();

private:
    struct Job {
        std::string user;
        std::string password;
        std::string address;
        Done done;
        ~Job();
    };
    void Run();
    LoginResult Check(const Job& job);

    CWebUsers& m_users;
    CLoginThrottle& m_throttle;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<Job>> m_jobs;  // each where it was made: no copy of a password moves
    bool m_stopping = false;
    std::thread m_thread;  // last: starts once the rest is ready
};

}  // namespace hidvarnok
