// SPDX-License-Identifier: GPL-3.0-or-later
// The web keys of Config.ini, the forms of WebListen, the users file and
// what Start refuses: each a table, against real files and real sockets.
#include "WebTestKit.h"

#include "IniFile.h"
#include "MailTestKit.h"
#include "WebListen.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hidvarnok::WebSettings;
using hidvarnok::test::TempDir;
using hidvarnok::test::WriteBytes;

struct ListenCase {
    const char* text;
    bool valid;
    const char* host;       // valid: the host; else a part of the error
    std::uint16_t port;
};

TEST(WebListen, FormsAndMistakes)
{
    const ListenCase cases[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {":8080", true, "", 8080},
        {" :9000 ", true, "", 9000},
        {"[::1]:8080", true, "::1", 8080},
        {"[::]:8080", true, "::", 8080},
        {"[::1]", true, "::1", hidvarnok::kWebDefaultPort},
        {"[fe80::1%eth0]:80", true, "fe80::1%eth0", 80},
        {"localhost", true, "localhost", hidvarnok::kWebDefaultPort},
        {"pi.lan:0", true, "pi.lan", 0},
        {"host:65535", true, "host", 65535},
        {":", false, "not host:port", 0},
        {"host:", false, "not host:port", 0},
        {"[::1", false, "not host:port", 0},
        {"[::1]x", false, "not host:port", 0},
        {":65536", false, "from 0 to 65535", 0},
        {":-1", false, "from 0 to 65535", 0},
        {":80x", false, "from 0 to 65535", 0},
        {"host:123456", false, "from 0 to 65535", 0},
        {"::1:8080", false, "in brackets", 0},
        {"::", false, "in brackets", 0},
        {"[127.0.0.1]:80", false, "no IPv6 address", 0},
        {"[]:80", false, "no IPv6 address", 0},
        {"bad host:80", false, "no host name or address", 0},
        {"a/b:80", false, "no host name or address", 0},
    };
    for (const ListenCase& c : cases) {
        SCOPED_TRACE(c.text);
        hidvarnok::WebListenAddress address;
        std::string error;
        ASSERT_EQ(hidvarnok::ParseWebListen(c.text, address, error), c.valid) << error;
        if (c.valid) {
            EXPECT_EQ(address.host, c.host);
            EXPECT_EQ(address.port, c.port);
        } else {
            EXPECT_NE(error.find(c.host), std::string::npos) << error;
            EXPECT_EQ(error.rfind("WebListen: \"", 0), 0u) << error;
        }
    }
}

TEST(WebSettings, ReadFromConfig)
{
    struct Case {
        const char* ini;
        bool valid;
        WebSettings expected;
        const char* error;
    };
    const Case cases[] = {
        {"[ConfigInfo]\n", true, {}, ""},
        {"[ConfigInfo]\nWebListen=:8367\nWebTlsCert=/c.pem\nWebTlsKey=/k.pem\nWebUsersFile=/u\nWebPlainLogin=1\n",
         true, {":8367", "/c.pem", "/k.pem", "/u", true}, ""},
        {"[ConfigInfo]\nWebListen=[::1]:80\nWebPlainLogin=yes\n", true, {"[::1]:80", "", "", "", false}, ""},
        {"[ConfigInfo]\nWebListen=:80\nWebHostNames=pi.lan, thermo.example\n", true,
         {":80", "", "", "", false, "pi.lan, thermo.example"}, ""},
        {"[ConfigInfo]\nWebListen=:80\nWebHostNames=192.0.2.7, [fe80::1], 2001:db8::1, bücher.example\n", true,
         {":80", "", "", "", false, "192.0.2.7, [fe80::1], 2001:db8::1, bücher.example"}, ""},
        {"[ConfigInfo]\nWebListen=:80\nWebHostNames=pi.lan, http://lab-pc/\n", false, {},
         "WebHostNames: \"http://lab-pc/\" is no host name or IP address"},
        {"[ConfigInfo]\nWebListen=:80\nWebHostNames=bad name!\n", false, {},
         "WebHostNames: \"bad name!\" is no host name or IP address"},
        {"[ConfigInfo]\nWebListen=:80\nWebHostNames=lab-pc:8367\n", false, {},
         "WebHostNames: \"lab-pc:8367\" is no host name or IP address"},
        {"[ConfigInfo]\nWebListen=:80\nWebHostNames=-lab\n", false, {}, "WebHostNames: \"-lab\""},
        {"[ConfigInfo]\nWebListen=::1:80\n", false, {}, "WebListen: \"::1:80\""},
        {"[ConfigInfo]\nWebListen=:80\nWebTlsCert=/c.pem\n", false, {}, "WebTlsCert and WebTlsKey go together"},
        {"[ConfigInfo]\nWebListen=:80\nWebTlsKey=/k.pem\n", false, {}, "WebTlsCert and WebTlsKey go together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        hidvarnok::CIniFile ini;
        ini.Parse(c.ini);
        WebSettings settings;
        std::string error;
        ASSERT_EQ(hidvarnok::ReadWebSettings(ini, settings, error), c.valid) << error;
        if (c.valid) {
            EXPECT_EQ(settings.listen, c.expected.listen);
            EXPECT_EQ(settings.tlsCert, c.expected.tlsCert);
            EXPECT_EQ(settings.tlsKey, c.expected.tlsKey);
            EXPECT_EQ(settings.usersFile, c.expected.usersFile);
            EXPECT_EQ(settings.plainLogin, c.expected.plainLogin);
            EXPECT_EQ(settings.hostNames, c.expected.hostNames);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// While it lives, files are opened as user nobody, without root's right to
// read any file. Only this thread's file system identity changes.
class AsNobody
{
public:
    AsNobody() : m_saved(::setfsuid(65534)) {}
    ~AsNobody() { ::setfsuid(m_saved); }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    int m_saved;
};

// What Start says of usersFile; empty when it starts. Over plain HTTP,
// allowed, so that nothing but the users file is read.
std::string StartError(const std::string& usersFile, bool asNobody = false)
{
    webtest::Server server;
    std::string error;
    const WebSettings settings {"127.0.0.1:0", "", "", usersFile, true};
    if (asNobody) {
        const AsNobody nobody;
        server.Start(settings, &error);
    } else {
        server.Start(settings, &error);
    }
    return error;
}

TEST(WebUsersFile, RefusedUnlessPrivate)
{
    TempDir dir;
    const auto file = dir / "users";
    webtest::WriteUsers(file, "ann", "open sesame");
    struct Case {
        const char* what;
        mode_t mode;
        gid_t group;  // -1: the test's own group
        const char* error;  // empty: accepted
    };
    const gid_t own = ::getegid();
    const gid_t other = own == 65534 ? 0 : 65534;
    const bool canChangeGroup = ::geteuid() == 0;
    const Case cases[] = {
        {"owner only", 0600, own, ""},
        {"owner read only", 0400, own, ""},
        {"own group may read", 0640, own, ""},
        {"world-readable", 0644, own, "may be read by group or others; refused. Make it private: chmod 600"},
        {"others may read only", 0604, own, "may be read by group or others"},
        {"others may write", 0602, own, "may be read by group or others"},
        {"own group may write", 0660, own, "may be read by group or others"},
        {"another group may read", 0640, other, "or chgrp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.group != own && !canChangeGroup)
            continue;
        ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), c.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        const std::string error = StartError(file);
        if (*c.error) {
            EXPECT_EQ(error.rfind("WebUsersFile: " + file.string(), 0), 0u) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
        }
    }
}

TEST(WebUsersFile, RefusedWhenUnreadable)
{
    TempDir dir;
    const auto file = dir / "users";
    webtest::WriteUsers(file, "ann", "open sesame");
    EXPECT_EQ(StartError((dir / "missing").string()),
              "WebUsersFile: open " + (dir / "missing").string() + ": No such file or directory");
    EXPECT_EQ(StartError(dir.Path().string()), "WebUsersFile: read " + dir.Path().string() + ": not a regular file");
    // A file its reader may not open: root reads anything, so the test reads as nobody.
    if (::geteuid() == 0) {
        EXPECT_EQ(StartError(file, true), "WebUsersFile: open " + file.string() + ": Permission denied");
    } else {
        ::chmod(file.c_str(), 0);
        EXPECT_EQ(StartError(file), "WebUsersFile: open " + file.string() + ": Permission denied");
    }
}

TEST(WebUsersFile, OnlyBcryptEntries)
{
    TempDir dir;
    const auto bcrypt = dir / "bcrypt";
    webtest::WriteUsers(bcrypt, "ann", "open sesame");
    const std::string good = hidvarnok::test::ReadBytes(bcrypt);
    struct Case {
        const char* what;
        std::vector<std::string> htpasswd;  // adds user "bob" to a copy of the good file
        std::string extra;                  // or these lines
        const char* error;
    };
    const Case cases[] = {
        {"MD5", {"-m"}, "", "line 2 (user \"bob\"): an MD5 hash (htpasswd -m); only bcrypt is taken"},
        {"SHA-1", {"-s"}, "", "line 2 (user \"bob\"): a SHA-1 hash (htpasswd -s)"},
        {"crypt", {"-d"}, "", "line 2 (user \"bob\"): a DES crypt hash or a password in clear"},
        {"in clear", {"-p"}, "", "line 2 (user \"bob\"): a DES crypt hash or a password in clear"},
        {"SHA-512 crypt", {}, "bob:$6$salt$abcdefghijklmnop\n", "line 2 (user \"bob\"): a crypt hash of another kind"},
        {"cut bcrypt", {}, "bob:$2y$05$abcdefghijklmnopqrstuv\n", "line 2 (user \"bob\"): a bcrypt hash that is cut"},
        {"cost 05", {"-B", "-C", "5"}, "", "line 2 (user \"bob\"): bcrypt cost 05, outside 10 to 14"},
        {"cost 09", {}, "bob:$2y$09$abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz1\n", "line 2 (user \"bob\"): bcrypt cost 09, outside 10 to 14"},
        {"cost 15", {}, "bob:$2b$15$abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz1\n", "line 2 (user \"bob\"): bcrypt cost 15, outside 10 to 14"},
        {"cost 31", {}, "bob:$2b$31$abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz1\n", "line 2 (user \"bob\"): bcrypt cost 31, outside 10 to 14"},
        {"another cost", {"-B", "-C", "11"}, "", "line 2 (user \"bob\"): bcrypt cost 11, where the entries before have 10"},
        {"no colon", {}, "bob\n", "line 2: not user:hash"},
        {"no user", {}, ":$2y$05$abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz12\n", "line 2: not user:hash"},
        {"twice", {}, good, "line 2 (user \"ann\"): named before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / "users";
        WriteBytes(file, good + c.extra);
        if (!c.htpasswd.empty()) {
            std::vector<std::string> args = c.htpasswd;
            args.insert(args.end(), {"-b", file.string(), "bob", "bobs password"});
            ASSERT_TRUE(webtest::Htpasswd(args));
        }
        ::chmod(file.c_str(), 0600);
        const std::string error = StartError(file);
        EXPECT_NE(error.find("WebUsersFile: " + file.string() + " " + c.error), std::string::npos) << error;
        // No hash, and no password in clear, goes into the reason.
        const std::string text = hidvarnok::test::ReadBytes(file);
        for (size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
            const size_t colon = text.find(':', line);
            const std::string hash = text.substr(colon + 1, text.find('\n', line) - colon - 1);
            if (colon < text.find('\n', line) && hash.size() > 4) {
                EXPECT_EQ(error.find(hash), std::string::npos) << error;
            }
        }
        EXPECT_EQ(error.find("bobs password"), std::string::npos);
    }
    WriteBytes(dir / "empty", "# nobody yet\n\n");
    ::chmod((dir / "empty").c_str(), 0600);
    EXPECT_NE(StartError(dir / "empty").find("holds no users"), std::string::npos);
}

TEST(WebServerStart, RefusesWhatCannotBeUsed)
{
    TempDir dir;
    const mailtest::Certs& certs = mailtest::Certs::Get();
    const auto users = dir / "users";
    webtest::WriteUsers(users, "ann", "open sesame");
    WriteBytes(dir / "garbage.pem", "not a certificate\n");
    const auto openKey = dir / "open.key";
    WriteBytes(openKey, hidvarnok::test::ReadBytes(certs.serverKey));
    ::chmod(openKey.c_str(), 0644);
    webtest::Server first;
    ASSERT_TRUE(first.Start({}));
    const std::string taken = "127.0.0.1:" + std::to_string(first.Port());
    struct Case {
        const char* what;
        WebSettings settings;
        const char* error;  // empty: starts
    };
    const Case cases[] = {
        {"logins over plain HTTP", {"", "", "", users, false},
         "WebUsersFile: refused, the passwords would go in clear: no TLS protects the web server (WebTlsCert and "
         "WebTlsKey are not set); to allow it anyway, set WebPlainLogin=1 in Config.ini"},
        {"logins over plain HTTP, allowed", {"", "", "", users, true}, ""},
        {"logins over HTTPS", {"", certs.serverCert, certs.serverKey, users, false}, ""},
        {"certificate alone", {"", certs.serverCert, "", "", false}, "WebTlsCert and WebTlsKey go together"},
        {"missing certificate", {"", (dir / "none.pem").string(), certs.serverKey, "", false},
         "WebTlsCert: open "},
        {"certificate that is none", {"", (dir / "garbage.pem").string(), certs.serverKey, "", false},
         "the web server does not start with the certificate"},
        {"key others may read", {"", certs.serverCert, openKey.string(), "", false},
         "may be read by group or others; refused"},
        {"key of another certificate", {"", certs.serverCert, certs.rogueKey, "", false},
         "the web server does not start with the certificate"},
        {"address that does not parse", {"::1:80", "", "", "", false}, "in brackets"},
        {"address in use", {taken, "", "", "", false}, ": Address already in use"},
        {"host that does not resolve", {"no-such-host.invalid:0", "", "", "", false}, "WebListen: no-such-host.invalid: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        webtest::Server server;
        std::string error;
        EXPECT_EQ(server.Start(c.settings, &error), !*c.error) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(server.Port() != 0, !*c.error);
    }
    webtest::Server server;
    std::string error;
    server.Start({"", certs.serverCert, openKey.string(), "", false}, &error);
    EXPECT_EQ(error.rfind("WebTlsKey: " + openKey.string() + " may be read", 0), 0u) << error;
}

}  // namespace
