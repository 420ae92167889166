// SPDX-License-Identifier: GPL-3.0-or-later
// See AlertTestKit.h.
#include "AlertTestKit.h"

#include "MailTestKit.h"
#include "child_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace alerttest {

using hidvarnok::test::ReadBytes;

CReceiver::CReceiver(const ReceiverMode& mode) : m_tls(mode.tls)
{
    std::vector<std::string> args = {HIDVARNOK_PYTHON, HIDVARNOK_RECEIVER,
                                     "--log", (m_dir / "requests.jsonl").string(),
                                     "--down", std::to_string(mode.down),
                                     "--status", std::to_string(mode.status),
                                     "--status-count", std::to_string(mode.statusCount),
                                     "--sleep", std::to_string(mode.sleep),
                                     "--pad", std::to_string(mode.pad)};
    if (mode.tls) {
        const mailtest::Certs& certs = mailtest::Certs::Get();
        args.insert(args.end(), {"--cert", certs.serverCert, "--key", certs.serverKey});
    }
    m_pid = hidvarnok::test::Spawn(args, m_dir.Path(), {}, m_dir / "out.txt", m_dir / "err.txt");
    // "PORT n" once the port is bound.
    WaitFor([this] {
        const std::string out = ReadBytes(m_dir / "out.txt");
        if (out.rfind("PORT ", 0) == 0 && out.find('\n') != std::string::npos)
            m_port = std::stoi(out.substr(5));
        return m_port > 0;
    });
}

CReceiver::~CReceiver()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string CReceiver::Url() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + "/hook";
}

std::vector<QJsonObject> CReceiver::Lines() const
{
    std::vector<QJsonObject> lines;
    std::istringstream log(ReadBytes(m_dir / "requests.jsonl"));
    for (std::string line; std::getline(log, line);) {
        const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        if (json.isObject())
            lines.push_back(json.object());
    }
    return lines;
}

std::vector<QJsonObject> CReceiver::Requests() const
{
    std::vector<QJsonObject> requests;
    for (const QJsonObject& line : Lines())
        if (line.contains(QStringLiteral("method")))
            requests.push_back(line);
    return requests;
}

int CReceiver::Replies() const
{
    int replies = 0;
    for (const QJsonObject& line : Lines())
        replies += line.contains(QStringLiteral("replied")) ? 1 : 0;
    return replies;
}

std::vector<QJsonObject> CReceiver::WaitForRequests(std::size_t count, int timeout) const
{
    std::vector<QJsonObject> requests;
    WaitFor([&] {
        requests = Requests();
        return requests.size() >= count;
    }, timeout);
    return requests;
}

std::vector<std::string> Headers(const QJsonObject& request, const std::string& name)
{
    std::vector<std::string> values;
    for (const QJsonValue& header : request.value(QStringLiteral("headers")).toArray())
        if (header.toArray().at(0).toString().compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            values.push_back(header.toArray().at(1).toString().toStdString());
    return values;
}

std::string Header(const QJsonObject& request, const std::string& name)
{
    const std::vector<std::string> values = Headers(request, name);
    return values.empty() ? "<none>" : values.front();
}

bool WaitFor(const std::function<bool()>& done, int timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout * 1000LL)
            return done();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string CaFile()
{
    return mailtest::Certs::Get().caFile;
}

}  // namespace alerttest
