// See AlertSettings.h. URLs are taken apart by libcurl's own parser, the one
// that later sends to them.
#include "AlertSettings.h"

#include "Config.h"
#include "IniFile.h"
#include "PosixFile.h"
#include "Secrets.h"

#include <curl/curl.h>

#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <memory>
#include <unistd.h>

namespace hidvarnok {
namespace {

using UrlHandle = std::unique_ptr<CURLU, void (*)(CURLU*)>;

UrlHandle ParsedUrl(const std::string& url, CURLUcode& code)
{
    UrlHandle handle(curl_url(), curl_url_cleanup);
    code = handle ? curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
    return handle;
}

std::string UrlPart(CURLU* url, CURLUPart what)
{
    char* part = nullptr;
    if (curl_url_get(url, what, &part, 0) != CURLUE_OK || !part)
        return {};
    std::string text = part;
    curl_free(part);
    return text;
}

std::string Trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

bool CheckUrl(const std::string& url, std::string& error)
{
    CURLUcode code = CURLUE_OK;
    const UrlHandle parsed = ParsedUrl(url, code);
    if (code != CURLUE_OK) {
        error = std::string("AlertUrl: not a URL (") + curl_url_strerror(code) + ")";
        return false;
    }
    const QString scheme = QString::fromStdString(UrlPart(parsed.get(), CURLUPART_SCHEME)).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        error = "AlertUrl: only http and https URLs are taken, not " + scheme.toStdString();
        return false;
    }
    if (UrlPart(parsed.get(), CURLUPART_HOST).empty()) {
        error = "AlertUrl: the URL names no host";
        return false;
    }
    return true;
}

bool ReadFormat(const std::string& value, AlertFormat& format, std::string& error)
{
    const QString name = QString::fromStdString(value).trimmed().toLower();
    if (name.isEmpty() || name == QLatin1String("json"))
        format = AlertFormat::Json;
    else if (name == QLatin1String("ntfy"))
        format = AlertFormat::Ntfy;
    else if (name == QLatin1String("slack"))
        format = AlertFormat::Slack;
    else {
        error = "AlertFormat: \"" + value + "\" is none of json, ntfy, slack";
        return false;
    }
    return true;
}

// "outside_band, lost": the kinds named; empty, every kind.
bool ReadEvents(const std::string& value, std::array<bool, kAlertEventKinds>& events, std::string& error)
{
    const QStringList names = QString::fromStdString(value).split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool any = false;
    std::array<bool, kAlertEventKinds> wanted{};
    for (const QString& entry : names) {
        const QString name = entry.trimmed().toLower();
        if (name.isEmpty())
            continue;
        bool known = false;
        for (int kind = 0; kind < kAlertEventKinds; ++kind)
            if (name == QLatin1String(AlarmEventName(static_cast<AlarmEventKind>(kind)))) {
                wanted[kind] = known = true;
            }
        if (!known) {
            error = "AlertEvents: unknown event \"" + name.toStdString()
                + "\" (events: outside_band, inside_band, lost, found, no_reading, reading_again)";
            return false;
        }
        any = true;
    }
    if (any)
        events = wanted;
    return true;
}

// 127.0.0.0/8, ::1 and localhost: a token sent there stays on this machine.
bool Loopback(std::string host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (QString::fromStdString(host).toLower() == QLatin1String("localhost"))
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A token goes over plain HTTP only to this machine, unless AlertPlainToken=1.
bool CheckTokenTransport(const AlertSettings& settings, const std::string& plainToken, std::string& error)
{
    if (plainToken != "" && plainToken != "0" && plainToken != "1") {
        error = "AlertPlainToken: \"" + plainToken + "\" is neither 0 nor 1";
        return false;
    }
    if (settings.token.empty() || plainToken == "1")
        return true;
    CURLUcode code = CURLUE_OK;
    const UrlHandle parsed = ParsedUrl(settings.url, code);
    const QString scheme = QString::fromStdString(UrlPart(parsed.get(), CURLUPART_SCHEME)).toLower();
    if (scheme != QLatin1String("http") || Loopback(UrlPart(parsed.get(), CURLUPART_HOST)))
        return true;
    error = "AlertUrl: " + ShownUrl(settings.url)
        + " is plain HTTP to another machine, where the token would cross the network in clear; refused. "
          "Use https, or set AlertPlainToken=1 in Config.ini to send it anyway";
    return false;
}

bool CheckCaFile(const std::string& file, std::string& error)
{
    if (file.empty() || ::access(file.c_str(), R_OK) == 0)
        return true;
    error = "AlertCaFile: " + SystemErrorText("open", file, errno);
    return false;
}

}  // namespace

bool ReadAlertSettings(const CIniFile& ini, AlertSettings& settings, std::string& error)
{
    auto text = [&](const char* key) { return SettingText(ini, key); };
    settings = AlertSettings{};
    settings.url = Trimmed(text("AlertUrl"));
    if (settings.url.empty())
        return true;
    settings.caFile = text("AlertCaFile");
    const bool ok = CheckUrl(settings.url, error) && ReadFormat(text("AlertFormat"), settings.format, error)
        && ReadEvents(text("AlertEvents"), settings.events, error) && CheckCaFile(settings.caFile, error)
        && ReadPrivatePassword("AlertTokenFile", text("AlertTokenFile"), "alert-token", settings.token, error)
        && CheckTokenTransport(settings, Trimmed(text("AlertPlainToken")), error);
    if (!ok)
        settings.url.clear();
    return ok;
}

std::string ShownUrl(const std::string& url)
{
    CURLUcode code = CURLUE_OK;
    const UrlHandle parsed = ParsedUrl(url, code);
    if (code != CURLUE_OK)
        return {};
    std::string shown = UrlPart(parsed.get(), CURLUPART_SCHEME) + "://" + UrlPart(parsed.get(), CURLUPART_HOST);
    const std::string port = UrlPart(parsed.get(), CURLUPART_PORT);
    if (!port.empty())
        shown += ":" + port;
    const std::string path = UrlPart(parsed.get(), CURLUPART_PATH);
    return shown + (path.empty() || path == "/" ? "/" : "/...");
}

}  // namespace hidvarnok
