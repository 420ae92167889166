// SPDX-License-Identifier: GPL-3.0-or-later
// The web view of the service program, run as a process of its own on two
// simulated thermometers (--all), against real clients on loopback: a
// Prometheus server that scrapes /metrics every second, and headless
// Chromium that loads the page. Waits poll with generous deadlines.
#include "WebTestKit.h"
#include "child_process.h"
#include "temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hidvarnok::test;

namespace {

// Polls done() every 200 ms until it holds or the deadline passes.
bool Within(std::chrono::seconds deadline, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// A port no one listens on now, for a program that wants one named.
std::uint16_t FreePort()
{
    const hidvarnok::CFileDescriptor fd(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// A program of the test's, ended with SIGTERM at the end.
class Child
{
public:
    Child(const std::vector<std::string>& args, const std::filesystem::path& dir, const std::vector<std::string>& env,
          const std::string& name)
        : m_out(dir / (name + ".out")), m_err(dir / (name + ".err")), m_pid(Spawn(args, dir, env, m_out, m_err))
    {
    }
    ~Child()
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    std::string Out() const { return ReadBytes(m_out); }
    std::string Err() const { return ReadBytes(m_err); }

private:
    std::filesystem::path m_out, m_err;
    pid_t m_pid;
};

// hid-varnok-service --all on two simulated thermometers, serving the web
// view on a port of its choice.
class WebClients : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteBytes(dir / "Config.ini",
                   "[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=" + (dir / "logs").string() + "\n");
        service = std::make_unique<Child>(
            std::vector<std::string>{HID_VARNOK_SERVICE_BIN, "--headless", "--all", "--config", "Config.ini",
                                     "--web-listen", "127.0.0.1:0"},
            dir.Path(), std::vector<std::string>{"HIDVARNOK_SIMULATE=2"}, "service");
        const std::regex serving("web view: serving on port ([0-9]+)");
        std::smatch match;
        ASSERT_TRUE(Within(std::chrono::seconds(30), [&] {
            const std::string err = service->Err();
            if (!std::regex_search(err, match, serving))
                return false;
            port = static_cast<std::uint16_t>(std::stoi(match[1]));
            return true;
        })) << service->Err();
    }

    TempDir dir;
    std::unique_ptr<Child> service;
    std::uint16_t port = 0;
};

TEST_F(WebClients, PrometheusScrapesBothThermometers)
{
    const std::uint16_t prometheusPort = FreePort();
    ASSERT_NE(prometheusPort, 0);
    WriteBytes(dir / "prometheus.yml", "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                       "scrape_configs:\n  - job_name: hidvarnok\n    static_configs:\n"
                                       "      - targets: ['127.0.0.1:" + std::to_string(port) + "']\n");
    const Child prometheus({PROMETHEUS_BIN, "--config.file=prometheus.yml", "--storage.tsdb.path=tsdb",
                            "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort)},
                           dir.Path(), {}, "prometheus");
    std::map<std::string, double> temperatures;  // by the label "thermometer"
    const bool both = Within(std::chrono::seconds(90), [&] {
        const webtest::Reply reply = webtest::Exchange(
            prometheusPort, webtest::Request("GET", "/api/v1/query?query=hidvarnok_temperature_celsius"));
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
        temperatures.clear();
        for (const QJsonValue sample : answer["data"]["result"].toArray())
            temperatures[sample["metric"]["thermometer"].toString().toStdString()] =
                sample["value"][1].toString().toDouble();
        return temperatures.size() == 2;
    });
    ASSERT_TRUE(both) << prometheus.Err() << service->Err();
    for (const std::string name : {"sim-1.1", "sim-1.2"}) {
        ASSERT_EQ(temperatures.count(name), 1u) << name;
        EXPECT_GT(temperatures[name], 0.0) << name;
        EXPECT_LT(temperatures[name], 50.0) << name;
    }
}

// The page as headless Chromium has built it, after its script ran.
std::string LoadedPage(const std::filesystem::path& dir, std::uint16_t port, const std::string& language)
{
    const std::filesystem::path profile = dir / ("chromium-" + language);
    std::vector<std::string> args{CHROMIUM_BIN, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                  "--user-data-dir=" + profile.string(), "--lang=" + language,
                                  "--accept-lang=" + language, "--virtual-time-budget=5000", "--dump-dom",
                                  "http://127.0.0.1:" + std::to_string(port) + "/"};
    // Chromium will not start its sandbox as root; every other user keeps it.
    if (geteuid() == 0)
        args.insert(args.begin() + 1, "--no-sandbox");
    const Child chromium(args, dir, {"HOME=" + dir.string()}, "chromium-" + language);
    std::string dom;
    Within(std::chrono::seconds(60), [&] {
        dom = chromium.Out();
        return dom.find("</html>") != std::string::npos;
    });
    return dom;
}

// Each thermometer's value as its card shows it ("22.06 °C").
std::map<std::string, std::string> Values(const std::string& dom)
{
    std::map<std::string, std::string> values;
    // The name's row holds the name and the chart's choice; then place and value.
    const std::regex card("data-name=\"([^\"]+)\"><div class=\"head\"><div class=\"name\">[^<]*</div><label.*?</label></div>"
                          "<div class=\"location\"[^>]*>[^<]*</div>"
                          "<div class=\"value\">([-0-9.]+ °C)</div>");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), card); it != std::sregex_iterator(); ++it)
        values[(*it)[1]] = (*it)[2];
    return values;
}

TEST_F(WebClients, ChromiumShowsEveryThermometerAndItsValueChanges)
{
    std::map<std::string, std::string> first, later;
    ASSERT_TRUE(Within(std::chrono::seconds(120), [&] {
        first = Values(LoadedPage(dir.Path(), port, "en-US"));
        return first.size() == 2;
    })) << LoadedPage(dir.Path(), port, "en-US");
    // Another look, in the other language, until both values have moved.
    std::string dom;
    ASSERT_TRUE(Within(std::chrono::seconds(120), [&] {
        dom = LoadedPage(dir.Path(), port, "zh-CN");
        later = Values(dom);
        return later.size() == 2 && later["sim-1.1"] != first["sim-1.1"] && later["sim-1.2"] != first["sim-1.2"];
    })) << dom;
    EXPECT_NE(LoadedPage(dir.Path(), port, "en-US").find("data-language=\"en\""), std::string::npos);
    EXPECT_NE(dom.find("data-language=\"zh_CN\""), std::string::npos);
}

}  // namespace
