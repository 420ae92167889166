// SPDX-License-Identifier: GPL-3.0-or-later
// Where the web server listens: the forms of the key WebListen, and the
// listening socket one of them gives.
#pragma once

#include "PosixFile.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace hidvarnok {

// The port when WebListen names a host only: "TEMP" on a phone's keypad.
// Prometheus' exporters take their default ports from 9100 up (that range
// is taken in full and spills over 10000), its own parts 9090 to 9094.
inline constexpr std::uint16_t kWebDefaultPort = 8367;

struct WebListenAddress {
    std::string host;  // empty: every address, IPv6 and IPv4
    std::uint16_t port = kWebDefaultPort;
};

// "host", "host:port", ":port", "[IPv6-address]" or "[IPv6-address]:port";
// a port from 0 (any free one) to 65535. An IPv6 address goes in brackets,
// so that "::1:8080" cannot be read two ways. False with the reason.
bool ParseWebListen(const std::string& text, WebListenAddress& address, std::string& error);

// A non-blocking TCP socket that listens on address: with no host on the
// IPv6 and the IPv4 addresses at once (IPv4 alone where the system has no
// IPv6), else on the first address the host resolves to. port gets the port
// it listens on. False with the reason, which names the key WebListen.
bool OpenListenSocket(const WebListenAddress& address, CFileDescriptor& socket, std::uint16_t& port,
                      std::string& error);

// The names a request's Host header may carry. A page of another site whose
// name an attacker points at this machine (DNS rebinding) carries that
// site's name and gets nothing; a name of this machine or an address does.
class CWebHostNames
{
public:
    // The host WebListen names, "localhost", the machine's own name and the
    // names of WebHostNames (as Parse gives them); case does not matter.
    CWebHostNames(const WebListenAddress& address, const std::set<std::string>& extraNames);
    // The entries of WebHostNames (comma-separated): host names, as a
    // browser sends them (an international name in its punycode form, as
    // "xn--bcher-kva.example" for "bücher.example"), and IP addresses (IPv6
    // with or without brackets). Anything else (a URL, a port, a blank in a
    // name) is refused with the entry named.
    static bool Parse(const std::string& text, std::set<std::string>& names, std::string& error);
    // host as the header has it, with or without a port: an IP address, or
    // one of the names.
    bool Allows(std::string_view host) const;

private:
    std::set<std::string> m_names;  // lower case, without a final dot
};

}  // namespace hidvarnok
