// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary folders, certificates and the aiosmtpd child process for the mail tests.
#include "MailTestKit.h"
#include "SmtpClient.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mailtest {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    char tmpl[] = "/tmp/hidvarnok-mail-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    m_path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

namespace {

// Spawns argv with its standard input and output on pipes; stderr stays the test's.
pid_t Spawn(const std::vector<std::string>& argv, int* toChild, int* fromChild)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    *toChild = in[1];
    *fromChild = out[0];
    return pid;
}

} // namespace

int Run(const std::vector<std::string>& argv, std::string* output)
{
    int toChild = -1, fromChild = -1;
    const pid_t pid = Spawn(argv, &toChild, &fromChild);
    close(toChild);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fromChild, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(fromChild);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string& Certs::ExtraIp()
{
    static const std::string ip = [] {
        std::random_device rd;
        return "127." + std::to_string(1 + rd() % 250) + "." + std::to_string(1 + rd() % 250) + "." +
               std::to_string(2 + rd() % 250);
    }();
    return ip;
}

const Certs& Certs::Get()
{
    static TempDir dir;
    static const Certs certs = [] {
        const std::string script = std::string(HIDVARNOK_MAIL_TEST_DIR) + "/make_certs.sh";
        if (Run({"/bin/sh", script, dir.Path(), ExtraIp()}) != 0)
            throw std::runtime_error("make_certs.sh failed");
        Certs c;
        c.caFile = dir.File("ca.pem");
        c.serverCert = dir.File("server.pem");
        c.serverKey = dir.File("server.key");
        c.wrongNameCert = dir.File("wrongname.pem");
        c.wrongNameKey = dir.File("wrongname.key");
        c.rogueCert = dir.File("rogue.pem");
        c.rogueKey = dir.File("rogue.key");
        return c;
    }();
    return certs;
}

SmtpServer::SmtpServer(const std::string& mode, const std::string& cert, const std::string& key,
                       const std::string& host, int port)
    : m_host(host)
{
    std::vector<std::string> argv = {HIDVARNOK_PYTHON, std::string(HIDVARNOK_MAIL_TEST_DIR) + "/smtp_server.py",
                                     "--mode", mode, "--outdir", m_out.Path(), "--host", host,
                                     "--port", std::to_string(port), "--user", kUser, "--password", kPassword};
    if (!cert.empty())
        argv.insert(argv.end(), {"--cert", cert, "--key", key});
    int fromChild = -1;
    m_pid = Spawn(argv, &m_stdin, &fromChild);
    if (m_pid < 0)
        return;
    // "PORT n" once it listens; give up after 20 s (a loaded machine, a sanitizer build).
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fromChild, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buf[256];
        const ssize_t n = read(fromChild, buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    close(fromChild);
    if (line.rfind("PORT ", 0) == 0)
        m_port = std::atoi(line.c_str() + 5);
}

SmtpServer::~SmtpServer()
{
    if (m_stdin >= 0)
        close(m_stdin);   // the server ends when its input closes
    if (m_pid > 0) {
        int status = 0;
        for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
}

std::vector<std::string> SmtpServer::Messages() const
{
    std::vector<std::string> files;
    for (int n = 1;; ++n) {
        const std::string f = m_out.File("msg-" + std::to_string(n) + ".eml");
        if (!fs::exists(f))
            break;
        files.push_back(f);
    }
    return files;
}

std::string SmtpServer::Envelope(int n) const
{
    return ReadFile(m_out.File("msg-" + std::to_string(n) + ".json"));
}

std::vector<std::string> SmtpServer::Events() const
{
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(m_out.File("events.log")));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> SmtpServer::EventsAfter(std::size_t count) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<std::string> lines = Events();
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = Events();
    }
    return lines;
}

std::string CheckMessage(const std::string& file, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {HIDVARNOK_PYTHON, std::string(HIDVARNOK_MAIL_TEST_DIR) + "/check_message.py",
                                     file};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    const int status = Run(argv, &output);
    if (status == 0)
        return std::string();
    return output.empty() ? "check_message.py exited with " + std::to_string(status) : output;
}

int ListenOnLoopback(std::uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 4);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace mailtest

std::string mailtest::LoopbackHello(bool v6)
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    sockaddr_in local4{};
    local4.sin_family = AF_INET;
    local4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 local6{};
    local6.sin6_family = AF_INET6;
    local6.sin6_addr = in6addr_loopback;
    return CSmtpClient::HelloName(name, v6 ? reinterpret_cast<const sockaddr*>(&local6)
                                           : reinterpret_cast<const sockaddr*>(&local4));
}
