// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <thread>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hidvarnok {
namespace {

// Checks web logins against a file of bcrypt entries without holding up the caller. CWebUsers
// loads the file, and until a refused file is replaced it has no entries. CLoginChecker queues
// each posted login for its own detached threads, which look first in CLoginMemory for a login
// that passed lately, then ask CLoginThrottle about the address, and only then run the slow hash
// with the queue's mutex released. A pass is remembered, a failure counted against the address,
// and the result goes to the job's done. Stop must come before the users and the throttle go.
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
    // The length is tested before any character is indexed, so a short text is not read past its
    // end. 60 is 7 characters of prefix and cost plus the 53 after them.
    return prefix && hash.size() == 60 && std::isdigit(static_cast<unsigned char>(hash[4]))
        && std::isdigit(static_cast<unsigned char>(hash[5])) && hash[6] == '$';
}

// The cost of a bcrypt hash: 2 to the cost rounds.
int CostOf(std::string_view hash)
{
    // Takes only a text that passed IsBcrypt: "$2y$12$..." has '1' and '2' at 4 and 5, which gives
    // 12. An empty hash must not come here.
    return (hash[4] - '0') * 10 + (hash[5] - '0');
}

// What a hash that is not bcrypt is, without a character of it.
std::string KindOf(std::string_view hash)
{
    // The order matters: "$2" and "$apr1$" also start with "$", so the general case comes after
    // them.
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

// Appends to text up to the end of the file. After a failure text may hold the part read so far,
// and errno still tells the reason.
bool ReadAll(int fd, std::string& text)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n == 0)
            return true;
        // A signal that interrupts the read is no failure; the same read is tried again.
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
    // Every differing bit is gathered instead of leaving at the first difference, which would tell
    // by its timing how many leading bytes were right.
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
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular file test
    // below then refuses it. The checks use fstat on the open descriptor, so they speak of the
    // very file that is read, even if the path is replaced meanwhile.
    const CFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) {
        error = where + SystemErrorText("open", file, errno);
        return false;
    }
    // Filled in before the checks, so that the caller also learns which file was refused. It is
    // also taken before the content is read, so a later write shows as a difference.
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

// m_mutex must be held. The old users go first and the new ones are set only at the end, so any
// refusal leaves no hashes and no decoy: CheckFor then gives an empty hash, which Matches turns
// down.
bool CWebUsers::LoadLocked(const std::string& file, std::string& error)
{
    m_file = file;
    m_hashes.clear();
    m_decoy.clear();
    // A remembered login passes without its hash being looked at, so one kept from the old file
    // could outlive a changed password or a removed user.
    m_memory.Clear();
    m_read = {};  // as a file that is gone: the same until it is back
    const std::string where = std::string(kKey) + ": ";
    std::string text;
    if (!ReadSecretFile(kKey, file, text, error, &m_read))
        return false;
    std::map<std::string, std::string> hashes;
    std::string decoy;
    std::istringstream lines(text);
    std::string line;
    // Blank lines and comments are counted too, so the number in a message is the one an editor
    // shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        // A file with CRLF line ends leaves a '\r' here, which would make a good hash 61
        // characters long.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const std::string at = where + file + " line " + std::to_string(number);
        // Only the first colon splits the line, so a user name never holds one;
        // CLoginMemory::Digest relies on that. An empty name is refused.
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
        // The cost is an exponent: 12 means 4096 rounds, and each step up doubles the time of a
        // check.
        if (CostOf(hash) < kMinCost || CostOf(hash) > kMaxCost) {
            error = who + "bcrypt cost " + hash.substr(4, 2) + ", outside " + std::to_string(kMinCost) + " to "
                + std::to_string(kMaxCost) + ". Set the password again with htpasswd -B -C 12 " + file + " " + user;
            return false;
        }
        if (!decoy.empty() && CostOf(hash) != CostOf(decoy)) {
            error = who + "bcrypt cost " + hash.substr(4, 2) + ", where the entries before have " + decoy.substr(4, 2)
                + ": every entry takes the same cost, so that a refusal costs the same whoever is named. Set the "
                + "password again with htpasswd -B -C " + std::to_string(CostOf(decoy)) + " " + file + " " + user;
            return false;
        }
        if (!hashes.emplace(user, hash).second) {
            error = who + "named before";
            return false;
        }
        // The first hash stands in for users who are not in the file. As all entries share one
        // cost, which one is taken makes no difference to the time.
        if (decoy.empty())
            decoy = hash;
    }
    if (hashes.empty()) {
        error = where + file + " holds no users; add one with htpasswd -B " + file + " NAME";
        return false;
    }
    m_hashes = std::move(hashes);
    m_decoy = std::move(decoy);
    return true;
}

// True also when nothing changed since a file was refused, so true does not say that there are
// users. False comes only from a load tried now, with its reason in error.
bool CWebUsers::ReloadIfChanged(std::string& error)
{
    const std::lock_guard lock(m_mutex);
    struct stat now {};
    // A file that cannot be looked at compares as all zeros, which is what LoadLocked leaves in
    // m_read when it cannot open it. So a missing file gives one error, then silence until it is
    // back.
    if (::stat(m_file.c_str(), &now) != 0)
        now = {};
    // The inode catches a file replaced by renaming another over it. The ctime catches a change of
    // mode or owner, so a file refused for its permissions is tried again after a chmod, though
    // its content and mtime are the same.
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

void CWebUsers::Remember(const std::string& user, const char* password)
{
    m_memory.Remember(user, password);
}

BcryptCheck CWebUsers::CheckFor(const std::string& user)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_hashes.find(user);
    BcryptCheck check {user, found != m_hashes.end() ? found->second : m_decoy, found != m_hashes.end()};
    // A refused file has no entries: nothing passes, and nothing is worked for.
    if (!check.hash.empty())
        ++m_checks[CostOf(check.hash)];
    return check;
}

bool CWebUsers::Matches(const BcryptCheck& check, const char* password)
{
    if (check.hash.empty())
        return false;
    // crypt_data is large, so it lives on the heap and not on a thread's stack. The result of
    // crypt_r points into it, so the comparison must end before state goes.
    const auto state = std::make_unique<CryptState>();
    const char* result = ::crypt_r(password, check.hash.c_str(), &state->data);
    // The stored hash carries its own cost and salt, so the right password gives back the same
    // text. known is looked at only after the work is done, so an unknown user takes as long as a
    // wrong password.
    return check.known && result && SameBytes(result, check.hash);
}

std::map<int, unsigned long> CWebUsers::ChecksByCost() const
{
    const std::lock_guard lock(m_mutex);
    return m_checks;
}

CLoginMemory::CLoginMemory()
{
    // The key is drawn anew for each object, so digests mean nothing to another run. Without
    // random bytes the constructor throws rather than go on with a predictable key.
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
    // Hashed before the lock is taken, so that other threads do not wait for it.
    const std::string digest = Digest(user, password);
    const std::lock_guard lock(m_mutex);
    const auto found = m_until.find(digest);
    // An entry past its time counts as absent but stays in the map until Remember needs room or
    // Clear runs.
    return found != m_until.end() && Clock::now() < found->second;
}

void CLoginMemory::Remember(const std::string& user, const char* password)
{
    const std::string digest = Digest(user, password);
    const auto now = Clock::now();
    const std::lock_guard lock(m_mutex);
    // When full, expired entries go first; if none had expired, the one nearest its end makes
    // room. The map so never grows past kMaxLogins.
    if (m_until.size() >= kMaxLogins) {
        for (auto it = m_until.begin(); it != m_until.end();)
            it = it->second <= now ? m_until.erase(it) : std::next(it);
    }
    if (m_until.size() >= kMaxLogins)
        m_until.erase(std::min_element(m_until.begin(), m_until.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; }));
    // The time runs from the check that passed, and Holds does not extend it, so even a login in
    // constant use is hashed again after kKeptFor.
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
    // The minute starts at the first failure and does not slide. With failures at 0 s and 50 s,
    // the address is free again at 60 s, not at 110 s.
    return found == m_failures.end() || found->second.count < kFailuresPerMinute
        || Clock::now() - found->second.since >= std::chrono::minutes(1);
}

unsigned CLoginThrottle::FailuresOf(const std::string& address)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_failures.find(address);
    return found == m_failures.end() || Clock::now() - found->second.since >= std::chrono::minutes(1)
        ? 0
        : found->second.count;
}

void CLoginThrottle::Failed(const std::string& address)
{
    const auto now = Clock::now();
    const auto over = [now](const Failures& f) { return now - f.since >= std::chrono::minutes(1); };
    const std::lock_guard lock(m_mutex);
    // Room is made only for a new address; one already in the map adds no entry. If no minute is
    // over, the address whose minute began first is forgotten, and its count with it.
    if (m_failures.size() >= kMaxAddresses && m_failures.count(address) == 0) {
        for (auto it = m_failures.begin(); it != m_failures.end();)
            it = over(it->second) ? m_failures.erase(it) : std::next(it);
        if (m_failures.size() >= kMaxAddresses)
            m_failures.erase(std::min_element(m_failures.begin(), m_failures.end(),
                                              [](const auto& a, const auto& b) { return a.second.since < b.second.since; }));
    }
    Failures& failures = m_failures[address];
    // A count of 0 is an entry just made by the line above, whose minute starts now. After a
    // minute that is over, the count also starts from 0, so this failure is the first of the new
    // one.
    if (failures.count == 0 || over(failures))
        failures = Failures {now, 0};
    ++failures.count;
}

// What the checker's threads share with it; they keep it while they run,
// the checker may be gone. users, throttle and a job's done are used only
// while the job is not answered: Stop answers every job before it returns.
struct CLoginChecker::Shared {
    CWebUsers& users;
    CLoginThrottle& throttle;
    const Matcher matcher;
    // Guards the members below and a job's answered flag. Run takes the locks inside users and
    // throttle while holding it, so code that holds one of those must not wait for this one.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable answered;  // Stop waits there for dones in progress
    std::vector<std::shared_ptr<Job>> waiting;
    std::vector<std::shared_ptr<Job>> checking;
    // The number of dones running at this moment, on whichever thread.
    unsigned answering = 0;
    bool stopping = false;

    Shared(CWebUsers& u, CLoginThrottle& t, Matcher m) : users(u), throttle(t), matcher(std::move(m)) {}

    // The next job to check; mutex held, waiting not empty.
    std::shared_ptr<Job> Next()
    {
        // The job whose address has the fewest failures goes first, so an address that keeps
        // guessing does not hold up the others. Equal counts go in order of arrival: with 3, 1, 0,
        // 0 the third is taken, and the search ends there.
        auto best = waiting.begin();
        unsigned fewest = throttle.FailuresOf((*best)->address);
        for (auto it = std::next(waiting.begin()); it != waiting.end() && fewest != 0; ++it) {
            if (const unsigned failures = throttle.FailuresOf((*it)->address); failures < fewest) {
                best = it;
                fewest = failures;
            }
        }
        std::shared_ptr<Job> job = std::move(*best);
        waiting.erase(best);
        return job;
    }
    // Marks job answered; its done then runs, with mutex released, by Answer.
    void Answer(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Job>& job, LoginResult result)
    {
        // The caller holds lock and has it again on return, but the queues may have changed in
        // between. done runs without the mutex, so it may take its time or call Post.
        job->answered = true;
        checking.erase(std::remove(checking.begin(), checking.end(), job), checking.end());
        ++answering;
        lock.unlock();
        job->done(result);
        lock.lock();
        if (--answering == 0)
            answered.notify_all();
    }
};

CLoginChecker::CLoginChecker(CWebUsers& users, CLoginThrottle& throttle, Matcher matcher)
    : m_shared(std::make_shared<Shared>(users, throttle, std::move(matcher)))
{
    // The threads are detached, and each holds its own reference to Shared, so the checker can go
    // while one is still deep in a hash.
    for (unsigned i = 0; i < kThreads; ++i)
        std::thread([shared = m_shared] { Run(shared); }).detach();
}

CLoginChecker::~CLoginChecker()
{
    Stop();
}

CLoginChecker::Job::~Job()
{
    ::explicit_bzero(password.data(), password.size());
}

// No value means that the job is queued and done will bring the result, perhaps on another thread
// before Post has returned. A value is the answer itself, and done is then not called.
std::optional<LoginResult> CLoginChecker::Post(const std::string& user, const char* password, std::string address,
                                               Done done)
{
    auto job = std::make_shared<Job>();
    job->user = user;
    job->password = password;
    job->address = std::move(address);
    job->done = std::move(done);
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopping)
            return LoginResult::ServerStopping;
        const auto from = std::count_if(m_shared->waiting.begin(), m_shared->waiting.end(),
                                        [&job](const auto& other) { return other->address == job->address; });
        // The limit for one address keeps it from filling the whole queue. Both limits count
        // waiting jobs only, not those being checked.
        if (m_shared->waiting.size() >= kWaiting || static_cast<size_t>(from) >= kWaitingPerAddress)
            return LoginResult::TooManyFailures;
        m_shared->waiting.push_back(std::move(job));
    }
    m_shared->wake.notify_one();
    return std::nullopt;
}

// Does not wait for a hash in progress, but does wait for dones that have begun. It must not be
// called from a done, which would wait for itself.
void CLoginChecker::Stop()
{
    Shared& shared = *m_shared;
    std::unique_lock lock(shared.mutex);
    shared.stopping = true;
    shared.wake.notify_all();
    std::vector<std::shared_ptr<Job>> jobs = std::move(shared.waiting);
    // A vector that was moved from may hold anything; the threads and Post must find it empty.
    shared.waiting.clear();
    jobs.insert(jobs.end(), shared.checking.begin(), shared.checking.end());
    for (const std::shared_ptr<Job>& job : jobs)
        shared.Answer(lock, job, LoginResult::ServerStopping);
    shared.answered.wait(lock, [&shared] { return shared.answering == 0; });
}

void CLoginChecker::Run(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        // The condition is tested before sleeping, so a job posted while this thread was busy is
        // not missed. Stopping comes before any job still waiting.
        shared->wake.wait(lock, [&shared] { return shared->stopping || !shared->waiting.empty(); });
        if (shared->stopping)
            return;
        const std::shared_ptr<Job> job = shared->Next();
        shared->checking.push_back(job);
        // The same login may wait more than once (a browser's requests side
        // by side): the first check serves the others. Failures counted
        // while this one waited count too.
        if (shared->users.Remembered(job->user, job->password.c_str())) {
            shared->Answer(lock, job, LoginResult::Passed);
            continue;
        }
        if (!shared->throttle.Allows(job->address)) {
            shared->Answer(lock, job, LoginResult::TooManyFailures);
            continue;
        }
        const BcryptCheck check = shared->users.CheckFor(job->user);
        lock.unlock();
        // The slow part runs without the mutex, so that several threads hash at once and Post is
        // not held up.
        const bool passed = shared->matcher(check, job->password.c_str());
        lock.lock();
        // Must come before users or throttle is touched: once Stop has answered the job, both may
        // be gone. Only shared, which this thread keeps alive, may be used then.
        if (job->answered)
            continue;  // by Stop
        if (passed)
            shared->users.Remember(job->user, job->password.c_str());
        else
            shared->throttle.Failed(job->address);
        shared->Answer(lock, job, passed ? LoginResult::Passed : LoginResult::Failed);
    }
}

}  // namespace hidvarnok
