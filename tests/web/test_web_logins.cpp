// SPDX-License-Identifier: GPL-3.0-or-later
// The password checks behind the web server's logins: what each refusal
// costs, in what order waiting logins are checked, and a stop that waits
// for none. The order and the work are watched through a matcher the test
// holds; how long a check takes is for the benchmark (login_figures.sh).
#include "WebTestKit.h"
#include "WebUsers.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

using hidvarnok::BcryptCheck;
using hidvarnok::CLoginChecker;
using hidvarnok::CLoginThrottle;
using hidvarnok::CWebUsers;
using hidvarnok::LoginResult;

// A matcher that holds every check until the test lets one go, and notes
// whose checks began, in order. What it holds is shared with the checks,
// which may end after the test.
class HeldMatcher
{
public:
    CLoginChecker::Matcher Get()
    {
        return [state = m_state](const BcryptCheck& check, const char*) {
            std::unique_lock lock(state->mutex);
            state->begun.push_back(check.user);
            state->changed.notify_all();
            state->changed.wait(lock, [&state] { return state->released > 0; });
            --state->released;
            return false;
        };
    }
    void Release(int count = 1)
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released += count;
        m_state->changed.notify_all();
    }
    // Waits (a bounded while) until count checks have begun; their users.
    std::vector<std::string> Begun(size_t count)
    {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_state->begun.size() >= count; });
        return m_state->begun;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> begun;
        int released = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class Logins : public testing::Test
{
protected:
    void SetUp() override
    {
        webtest::WriteUsers(m_file, "ann", "open sesame", 12);
        ASSERT_TRUE(webtest::Htpasswd({"-B", "-C", "12", "-b", m_file.string(), "bob", "bobs password"}));
        std::string error;
        ASSERT_TRUE(m_users.Load(m_file.string(), error)) << error;
    }

    hidvarnok::test::TempDir m_dir;
    const std::filesystem::path m_file = m_dir / "users";
    CWebUsers m_users;
    CLoginThrottle m_throttle;
};

// A wrong password for a known user and any password for an unknown one
// cost the same work: one check at the file's own cost each.
TEST_F(Logins, EveryRefusalCostsOneCheckAtTheFilesCost)
{
    const auto refused = [this](const std::string& user) {
        const std::map<int, unsigned long> before = m_users.ChecksByCost();
        EXPECT_FALSE(CWebUsers::Matches(m_users.CheckFor(user), "a guess"));
        std::map<int, unsigned long> made = m_users.ChecksByCost();
        for (const auto& [cost, count] : before)
            made[cost] -= count;
        return made;
    };
    const std::map<int, unsigned long> one {{12, 1}};
    EXPECT_EQ(refused("ann"), one);
    EXPECT_EQ(refused("nobody"), one);
    EXPECT_EQ(refused(""), one);
    EXPECT_TRUE(CWebUsers::Matches(m_users.CheckFor("bob"), "bobs password"));
    EXPECT_FALSE(CWebUsers::Matches(m_users.CheckFor("nobody"), "bobs password"));
}

// 32 strangers guessing from 32 addresses, each with a failure or more
// lately and checks waiting: a first login from another address is the
// next one checked once a checker is free, not the 97th.
TEST_F(Logins, AFirstLoginGoesBeforeStrangersGuesses)
{
    HeldMatcher matcher;
    CLoginChecker checker(m_users, m_throttle, matcher.Get());
    std::atomic<int> answered {0};
    const auto count = [&answered](LoginResult) { ++answered; };
    constexpr int kStrangers = 32;
    for (int s = 0; s < kStrangers; ++s) {
        const std::string address = "stranger " + std::to_string(s);
        m_throttle.Failed(address);
        for (int guess = 0; guess < 3; ++guess)
            EXPECT_FALSE(checker.Post("ann", "guess", address, count).has_value());
    }
    // Both checkers are busy with strangers' guesses.
    ASSERT_EQ(matcher.Begun(CLoginChecker::kThreads).size(), CLoginChecker::kThreads);
    EXPECT_FALSE(checker.Post("bob", "bobs password", "first login", count).has_value());
    matcher.Release();
    const std::vector<std::string> begun = matcher.Begun(CLoginChecker::kThreads + 1);
    ASSERT_GT(begun.size(), CLoginChecker::kThreads);
    EXPECT_EQ(begun[CLoginChecker::kThreads], "bob");
    matcher.Release(kStrangers * 3 + 1);
}

// One address cannot queue more than it may fail in a minute; the rest
// are refused at once, unchecked.
TEST_F(Logins, OneAddressQueuesNoMoreThanItMayFail)
{
    HeldMatcher matcher;
    CLoginChecker checker(m_users, m_throttle, matcher.Get());
    const auto ignore = [](LoginResult) {};
    for (size_t i = 0; i < CLoginChecker::kWaitingPerAddress + CLoginChecker::kThreads; ++i)
        checker.Post("ann", "guess", "one address", ignore);
    EXPECT_EQ(checker.Post("ann", "guess", "one address", ignore), LoginResult::TooManyFailures);
    EXPECT_FALSE(checker.Post("ann", "guess", "another address", ignore).has_value());
    matcher.Release(100);
}

// Stop answers every login, waiting or in its check, and returns while a
// check still runs: the check ends alone and is not heard of.
TEST_F(Logins, StopWaitsForNoCheck)
{
    HeldMatcher matcher;
    auto results = std::make_shared<std::vector<LoginResult>>();
    auto mutex = std::make_shared<std::mutex>();
    {
        CLoginChecker checker(m_users, m_throttle, matcher.Get());
        const auto note = [results, mutex](LoginResult result) {
            const std::lock_guard lock(*mutex);
            results->push_back(result);
        };
        for (int i = 0; i < 4; ++i)
            checker.Post("ann", "guess", "address " + std::to_string(i), note);
        matcher.Begun(CLoginChecker::kThreads);
        checker.Stop();  // the checks in progress are still held
        EXPECT_EQ(checker.Post("ann", "guess", "late", note), LoginResult::ServerStopping);
    }
    EXPECT_EQ(*results, std::vector<LoginResult>(4, LoginResult::ServerStopping));
    matcher.Release(CLoginChecker::kThreads);
    // The held checks end on their own threads; what they find goes nowhere.
    ::poll(nullptr, 0, 100);
    const std::lock_guard lock(*mutex);
    EXPECT_EQ(results->size(), 4u);
}

}  // namespace
