// SPDX-License-Identifier: GPL-3.0-or-later
// The push alerts through the service itself: hid-varnok-service on a
// simulated thermometer that lies outside its band, against a receiver that
// takes 10 s per request. The alert arrives while the readings and the log
// go on, and the token is never printed.
#include "AlertTestKit.h"
#include "WebTestKit.h"
#include "alarm_rules.h"
#include "child_process.h"
#include "temp_dir.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace alerttest;
using namespace hidvarnok::test;

namespace {

constexpr char kToken[] = "svc-token-8b1e44d0c9";

int ReadingLines(const std::string& out)
{
    int count = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        count += line.find(" HID Device 01 ") != std::string::npos;
    return count;
}

// The rows of every CSV log below dir.
std::size_t LogBytes(const std::filesystem::path& dir)
{
    std::size_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error))
        if (entry.is_regular_file() && entry.path().extension() == ".csv")
            bytes += entry.file_size();
    return bytes;
}

TEST(AlertService, TheAlertArrivesWhileReadingsAndTheLogGoOn)
{
    TempDir dir;
    CReceiver receiver(ReceiverMode::Slow(10));
    WriteBytes(dir / "alert-token", std::string(kToken) + "\n");
    ::chmod((dir / "alert-token").c_str(), 0600);
    WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy="
                                       + (dir / "logs").string() + "/\nm_AUpper=0\nm_ALower=-10\nAlertUrl="
                                       + receiver.Url() + "\nAlertTokenFile=" + (dir / "alert-token").string()
                                       + "\n" + hidvarnok::test::kImmediateAlarms);
    const pid_t pid = Spawn({HID_VARNOK_SERVICE_BIN, "--headless"}, dir.Path(), {"HIDVARNOK_SIMULATE=1"},
                            dir / "out", dir / "err");
    ASSERT_GT(pid, 0);

    const std::vector<QJsonObject> requests = receiver.WaitForRequests(1, 60);
    ASSERT_FALSE(requests.empty()) << ReadBytes(dir / "err");
    const QJsonObject alert = QJsonDocument::fromJson(requests[0].value(QStringLiteral("body")).toString().toUtf8()).object();
    EXPECT_EQ(alert.value(QStringLiteral("event")).toString(), QStringLiteral("outside_band"));
    EXPECT_EQ(alert.value(QStringLiteral("thermometer")).toString(), QStringLiteral("HID Device 01"));
    EXPECT_EQ(Header(requests[0], "Authorization"), std::string("Bearer ") + kToken);

    // While the receiver sits on the request, a reading line a second and
    // the log's rows go on.
    const int readings = ReadingLines(ReadBytes(dir / "out"));
    const std::size_t logged = LogBytes(dir / "logs");
    EXPECT_TRUE(WaitFor([&] {
        return ReadingLines(ReadBytes(dir / "out")) >= readings + 3 && LogBytes(dir / "logs") > logged;
    }, 30));
    EXPECT_EQ(receiver.Replies(), 0);

    ::kill(pid, SIGTERM);
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    const std::string out = ReadBytes(dir / "out");
    const std::string err = ReadBytes(dir / "err");
    EXPECT_EQ(out.find(kToken), std::string::npos);
    EXPECT_EQ(err.find(kToken), std::string::npos) << err;
}

// A token file the service's user may not read leaves the alerts off, says
// who the service runs as and what would work, and the readings and the
// log go on (run as nobody: root reads every file).
TEST(AlertService, AnUnreadableTokenFileLeavesTheAlertsOffAndReadingOn)
{
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0777);
    const std::string token = (dir / "alert-token").string();
    WriteBytes(token, std::string(kToken) + "\n");
    ::chmod(token.c_str(), 0600);  // root's own
    WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy="
                                       + (dir / "logs").string() + "/\nAlertUrl=http://127.0.0.1:9/hook\nAlertTokenFile="
                                       + token + "\n");
    ::chmod((dir / "Config.ini").c_str(), 0644);
    const pid_t pid = Spawn({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                             HID_VARNOK_SERVICE_BIN, "--headless"},
                            dir.Path(), {"HIDVARNOK_SIMULATE=1"}, dir / "out", dir / "err");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitFor([&] { return ReadingLines(ReadBytes(dir / "out")) >= 3 && LogBytes(dir / "logs") > 0; }, 30))
        << ReadBytes(dir / "err");
    ::kill(pid, SIGTERM);
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string err = ReadBytes(dir / "err");
    EXPECT_NE(err.find("Push alerts off: AlertTokenFile: open " + token + ": Permission denied; this process runs as "
                       "user nobody (uid 65534): make the file nobody's, readable by it alone, in directories it "
                       "may enter (chown nobody " + token + "; chmod 600 " + token + ")"),
              std::string::npos)
        << err;
}

// A receiver that echoes the token across the 200 characters a reply is cut
// to: nothing of it shows on standard error nor in the web view's JSON,
// which anyone reads when no login is set.
TEST(AlertService, NoPartOfAnEchoedTokenShows)
{
    TempDir dir;
    ReceiverMode mode = ReceiverMode::Answer(400);
    mode.pad = 200 - static_cast<int>(std::string("refused: Bearer ").size()) - 9;  // 9 characters of it before the cut
    CReceiver receiver(mode);
    WriteBytes(dir / "alert-token", std::string(kToken) + "\n");
    ::chmod((dir / "alert-token").c_str(), 0600);
    WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nm_AUpper=0\nm_ALower=-10\nWebListen=127.0.0.1:0\n"
                                   "AlertUrl=" + receiver.Url() + "\nAlertTokenFile=" + (dir / "alert-token").string()
                                       + "\n" + hidvarnok::test::kImmediateAlarms);
    const pid_t pid = Spawn({HID_VARNOK_SERVICE_BIN, "--headless"}, dir.Path(), {"HIDVARNOK_SIMULATE=1"},
                            dir / "out", dir / "err");
    ASSERT_GT(pid, 0);
    std::smatch match;
    std::string err;
    const std::regex serving("web view: serving on port ([0-9]+)");
    ASSERT_TRUE(WaitFor([&] { err = ReadBytes(dir / "err"); return std::regex_search(err, match, serving); }, 30)) << err;
    const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));
    std::string json;
    EXPECT_TRUE(WaitFor([&] {
        json = webtest::Exchange(port, webtest::Request("GET", "/api/v1/thermometers")).body;
        return json.find("HTTP 400") != std::string::npos;
    }, 30)) << json;
    ::kill(pid, SIGTERM);
    int status = -1;
    ::waitpid(pid, &status, 0);
    err = ReadBytes(dir / "err");
    EXPECT_NE(err.find("HTTP 400"), std::string::npos) << err;
    const std::string token = kToken;
    for (const std::string& shown : {err, json})
        for (std::size_t length = 4; length <= token.size(); ++length)
            EXPECT_EQ(shown.find(token.substr(0, length)), std::string::npos) << shown;
}

}  // namespace
