// SPDX-License-Identifier: GPL-3.0-or-later
// Run by SmtpClientAbort.AbortEndsAHangingNameLookup in a mount namespace whose
// /etc/resolv.conf names this program's own DNS server at ADDRESS port 53, a
// UDP socket that takes queries and never answers. Connects to a name only DNS
// could know, aborts once the resolver's first query has arrived, and prints
// the client's error. Exit 0 when the query came and Connect returned.
#include "SmtpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lookup_abort_probe ADDRESS\n");
        return 2;
    }
    const int dns = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    if (dns < 0 || inet_pton(AF_INET, argv[1], &addr.sin_addr) != 1 ||
        bind(dns, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("silent DNS server");
        return 2;
    }
    SmtpOptions options;
    options.timeout = std::chrono::seconds(20);   // the resolver on its own would wait 90 s
    CSmtpClient client(options);
    bool connected = true;
    std::thread dialogue([&] { connected = client.Connect("relay.hang.test", 25); });
    pollfd query{dns, POLLIN, 0};
    const bool asked = poll(&query, 1, 15000) == 1;
    client.Abort();
    dialogue.join();
    close(dns);
    std::printf("%s%s\n", asked ? "" : "no DNS query came; ", client.LastError().c_str());
    return asked && !connected ? 0 : 1;
}
