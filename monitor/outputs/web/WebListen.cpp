// SPDX-License-Identifier: GPL-3.0-or-later
// See WebListen.h.
#include "WebListen.h"

#include "PosixFile.h"
#include "SmtpClient.h"
#include "SmtpMessage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <QString>
#include <QUrl>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hidvarnok {
namespace {

// Turns the listening setting into a socket and decides which Host headers are answered.
// ParseWebListen splits and checks the text and fills a WebListenAddress; OpenListenSocket binds
// to that address and reports the port it got. CWebHostNames is built from the same address and
// from names its static Parse has brought to one spelling, and Allows brings a header's name to
// that spelling before it looks it up. Parsing and opening return false and fill the error text
// when they fail.
bool IsIpv6Address(const std::string& host)
{
    // A zone ("fe80::1%eth0") names the interface of a link-local address.
    const std::string address = host.substr(0, host.find('%'));
    in6_addr parsed {};
    return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

bool IsHostName(const std::string& host)
{
    // A coarse filter for stray characters; whether the name resolves shows later, at getaddrinfo
    // in OpenListenSocket.
    return !host.empty() && host.size() <= 253
        && host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-")
        == std::string::npos;
}

// The address as WebListen would name it, for error texts.
std::string Shown(const WebListenAddress& address)
{
    // The brackets keep the port apart: host ::1 with port 8367 gives [::1]:8367.
    const std::string host = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    return host + ":" + std::to_string(address.port);
}

// A name as it is compared: lower case, without the final dot of an
// absolute name.
std::string Comparable(std::string_view name)
{
    std::string text(name);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // Bytes reach std::tolower as unsigned char, since negative values other than EOF are
    // undefined there.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsIpv4Address(const std::string& host)
{
    // inet_pton wants four decimal numbers, so a shortened form such as 127.1 is no address here.
    in_addr parsed {};
    return ::inet_pton(AF_INET, host.c_str(), &parsed) == 1;
}

// Labels of letters, digits and hyphens, none longer than 63 nor beginning
// or ending with a hyphen; a final dot allowed.
bool IsDnsName(std::string_view name)
{
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    if (name.empty() || name.size() > 253)
        return false;
    // The <= makes the loop look at an empty last label too: "a.." loses one dot above, and the
    // empty label after the other dot refuses it. After the last label start becomes size() + 1,
    // which ends the loop.
    for (size_t start = 0; start <= name.size();) {
        const size_t end = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-'
            || !std::all_of(label.begin(), label.end(),
                            [](unsigned char c) { return std::isalnum(c) || c == '-'; }))
            return false;
        start = end + 1;
    }
    return true;
}

// Frees the getaddrinfo list on each way out of its block; unique_ptr does not call this for a
// null list.
struct AddrInfoFree {
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

}  // namespace

bool ParseWebListen(const std::string& text, WebListenAddress& address, std::string& error)
{
    const std::string quoted = "WebListen: \"" + text + "\": ";
    std::string portText;
    if (!CSmtpClient::SplitHostPort(text, address.host, portText)) {
        error = quoted + "not host:port, :port or [IPv6-address]:port";
        return false;
    }
    const std::string trimmed = smtp::Trim(text);
    const bool bracketed = !trimmed.empty() && trimmed.front() == '[';
    // Inside brackets an IPv6 address must stand; outside them a colon left in the host means an
    // address given without brackets.
    if (bracketed ? !IsIpv6Address(address.host) : address.host.find(':') != std::string::npos) {
        error = quoted + (bracketed ? "no IPv6 address in the brackets"
                                    : "an IPv6 address goes in brackets, as [::1]:" + std::to_string(kWebDefaultPort));
        return false;
    }
    // An empty host passes, since ":port" means every address.
    if (!bracketed && !address.host.empty() && !IsHostName(address.host)) {
        error = quoted + "\"" + address.host + "\" is no host name or address";
        return false;
    }
    if (address.host.empty() && portText.empty()) {
        error = quoted + "no host and no port";
        return false;
    }
    // Set first, so that a port left in address by the caller does not survive a text without one.
    address.port = kWebDefaultPort;
    // Port 0 passes: bind then picks a free port, which OpenListenSocket reports.
    if (!portText.empty() && !CSmtpClient::ParsePort(portText, 0, address.port)) {
        error = quoted + "the port is not a number from 0 to 65535";
        return false;
    }
    return true;
}

bool OpenListenSocket(const WebListenAddress& address, CFileDescriptor& socket, std::uint16_t& port,
                      std::string& error)
{
    sockaddr_storage storage {};
    socklen_t length = 0;
    if (address.host.empty()) {
        auto* any = reinterpret_cast<sockaddr_in6*>(&storage);
        any->sin6_family = AF_INET6;
        any->sin6_addr = in6addr_any;
        any->sin6_port = htons(address.port);
        length = sizeof(sockaddr_in6);
        socket = CFileDescriptor(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        // Without IPv6 in the system the same storage is filled again for IPv4. Other failures go
        // on to the check below.
        if (!socket.Valid() && errno == EAFNOSUPPORT) {
            auto* any4 = reinterpret_cast<sockaddr_in*>(&storage);
            *any4 = sockaddr_in {};
            any4->sin_family = AF_INET;
            any4->sin_addr.s_addr = htonl(INADDR_ANY);
            any4->sin_port = htons(address.port);
            length = sizeof(sockaddr_in);
            socket = CFileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        }
    } else {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        // AI_NUMERICSERV demands the port as digits. The call blocks while a name is looked up.
        const int rc = ::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found);
        const std::unique_ptr<addrinfo, AddrInfoFree> results(found);
        if (rc != 0) {
            error = "WebListen: " + address.host + ": " + ::gai_strerror(rc);
            return false;
        }
        // Copied, because results is freed at the end of this block and bind needs the address
        // after it.
        std::memcpy(&storage, results->ai_addr, results->ai_addrlen);
        length = results->ai_addrlen;
        socket = CFileDescriptor(::socket(results->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    }
    if (!socket.Valid()) {
        error = "WebListen: " + SystemErrorText("socket", Shown(address), errno);
        return false;
    }
    const int on = 1;
    const int off = 0;
    // A restarted server must not wait for the old connections' TIME_WAIT.
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // Must come before bind. With the option off, the one IPv6 socket takes IPv4 clients too,
    // whatever the system's default.
    if (storage.ss_family == AF_INET6 && address.host.empty())
        ::setsockopt(socket.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        error = "WebListen: " + SystemErrorText("bind", Shown(address), errno);
        return false;
    }
    if (::listen(socket.Get(), SOMAXCONN) != 0) {
        error = "WebListen: " + SystemErrorText("listen", Shown(address), errno);
        return false;
    }
    // The socket itself is asked, since with port 0 the number is known only after bind.
    sockaddr_storage bound {};
    socklen_t boundLength = sizeof(bound);
    ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&bound), &boundLength);
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    return true;
}

CWebHostNames::CWebHostNames(const WebListenAddress& address, const std::set<std::string>& extraNames)
    : m_names(extraNames)
{
    // extraNames went in unchanged, so they must have the spelling Parse gives them; the names
    // added here get it from Comparable.
    m_names.insert("localhost");
    if (!address.host.empty())
        m_names.insert(Comparable(address.host));
    // The array is zeroed and its last byte held back, so a host name cut short still ends in a
    // null.
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) == 0 && name[0])
        m_names.insert(Comparable(name));
}

bool CWebHostNames::Parse(const std::string& text, std::set<std::string>& names, std::string& error)
{
    names.clear();
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string each = smtp::Trim(text.substr(start, end - start));
        start = end + 1;
        // Empty entries are skipped: a trailing comma or an empty text is no error.
        if (each.empty())
            continue;
        const bool bracketed = each.size() > 2 && each.front() == '[' && each.back() == ']';
        if (const std::string inner = bracketed ? each.substr(1, each.size() - 2) : each; IsIpv6Address(inner)) {
            names.insert(Comparable(inner));  // Allows compares an address as it is
            continue;
        }
        if (IsIpv4Address(each)) {
            names.insert(each);
            continue;
        }
        // What a browser sends for an international name: its ASCII form.
        const std::string ace = QUrl::toAce(QString::fromStdString(each)).toStdString();
        // toAce gives an empty text for a name it cannot convert, and IsDnsName refuses an empty
        // one.
        if (!IsDnsName(ace)) {
            error = "WebHostNames: \"" + each + "\" is no host name or IP address (give names as lab-pc or "
                    "lab-pc.example, or addresses; no scheme, port or path)";
            return false;
        }
        names.insert(Comparable(ace));
    }
    return true;
}

bool CWebHostNames::Allows(std::string_view host) const
{
    // In "[::1]:8367" the closing bracket is at index 4, so the 3 characters from index 1 are
    // checked: ::1.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        return close != std::string_view::npos && IsIpv6Address(std::string(host.substr(1, close - 1)));
    }
    // "Lab-PC.:8367" is cut at the colon and compared as lab-pc.
    const std::string name = Comparable(host.substr(0, host.find(':')));
    return !name.empty() && (IsIpv4Address(name) || m_names.count(name) != 0);
}

}  // namespace hidvarnok
