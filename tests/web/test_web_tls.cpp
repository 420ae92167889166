// SPDX-License-Identifier: GPL-3.0-or-later
// The web server's HTTPS as TLS scanners see it: Debian's testssl.sh looks
// at its protocols, its cipher categories and the known attacks on TLS,
// openssl s_client at the oldest protocol versions. A real server on
// loopback with the tests' certificate.
#include "WebTestKit.h"

#include "MailTestKit.h"
#include "temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Findings the scanner may report worse than LOW, and why that is right here.
const std::set<std::string> kAccepted = {
    // About the scanner's own openssl (no GOST engine), not about the server.
    "engine_problem",
    // The scanner's check of client-initiated renegotiation races its own
    // client's end of input: on one and the same server it gives HIGH or OK
    // from one run to the next. ClientRenegotiationIsRefused checks the
    // server itself.
    "secure_client_renego",
};

std::string Port(const webtest::Server& server)
{
    return std::to_string(server.Port());
}

class WebTls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const mailtest::Certs& certs = mailtest::Certs::Get();
        std::string error;
        ASSERT_TRUE(server.Start({"127.0.0.1:0", certs.serverCert, certs.serverKey, "", false}, &error)) << error;
    }

    // testssl's findings on the server for these checks.
    QJsonArray Scan(const std::vector<std::string>& checks, std::string& output)
    {
        const std::string json = (dir / ("testssl-" + std::to_string(++m_scans) + ".json")).string();
        std::vector<std::string> args{HIDVARNOK_TESTSSL, "--quiet", "--color", "0", "--warnings", "off",
                                      "--nodns", "none", "--ip", "127.0.0.1", "--connect-timeout", "10",
                                      "--openssl-timeout", "10"};
        args.insert(args.end(), checks.begin(), checks.end());
        args.insert(args.end(), {"--jsonfile", json, "127.0.0.1:" + Port(server)});
        mailtest::Run(args, &output);
        return QJsonDocument::fromJson(QByteArray::fromStdString(hidvarnok::test::ReadBytes(json))).array();
    }

    hidvarnok::test::TempDir dir;
    webtest::Server server;

private:
    int m_scans = 0;
};

// The Mozilla "intermediate" profile: TLS 1.2 and 1.3 only, forward-secret
// AEAD suites only, nothing that BEAST, LUCKY13 or a downgrade can use.
TEST_F(WebTls, TestsslFindsNothingWorseThanLow)
{
    std::string output;
    const QJsonArray findings = Scan({"--protocols", "--std", "--vulnerable"}, output);
    ASSERT_FALSE(findings.isEmpty()) << output;
    std::map<std::string, std::string> severity;  // by id
    for (const QJsonValue finding : findings) {
        const std::string id = finding["id"].toString().toStdString();
        const std::string level = finding["severity"].toString().toStdString();
        severity[id] = level;
        if (kAccepted.count(id) == 0) {
            EXPECT_TRUE(level == "OK" || level == "INFO" || level == "LOW")
                << id << " " << level << ": " << finding["finding"].toString().toStdString();
        }
    }
    // What the profile is about was looked at, and found right: not even
    // LOW, which the scanner gives an old protocol or CBC suites offered.
    for (const char* id : {"SSLv2", "SSLv3", "TLS1", "TLS1_1", "TLS1_2", "TLS1_3", "cipherlist_NULL",
                           "cipherlist_aNULL", "cipherlist_EXPORT", "cipherlist_LOW", "cipherlist_3DES_IDEA",
                           "cipherlist_AVERAGE", "BEAST", "LUCKY13", "fallback_SCSV"}) {
        EXPECT_EQ(severity.count(id), 1u) << id << "\n" << output;
        EXPECT_TRUE(severity[id] == "OK" || severity[id] == "INFO") << id << " " << severity[id];
    }
}

// A client that asks for a new handshake on an open TLS 1.2 connection
// loses the connection: its next request is not answered, where the same
// request without the renegotiation is.
TEST_F(WebTls, ClientRenegotiationIsRefused)
{
    const mailtest::Certs& certs = mailtest::Certs::Get();
    const std::string request = "GET / HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\n\\r\\n";
    for (const bool renegotiate : {false, true}) {
        SCOPED_TRACE(renegotiate ? "renegotiating" : "not renegotiating");
        // s_client reads "R" as its command to renegotiate; the request
        // then goes out over the new handshake.
        const std::string input = std::string(renegotiate ? "printf 'R\\n'; sleep 1; " : "") + "printf '" + request
            + "'; sleep 2";
        std::string output;
        mailtest::Run({"/bin/sh", "-c",
                       "(" + input + ") | /usr/bin/openssl s_client -tls1_2 -connect 127.0.0.1:" + Port(server)
                           + " -CAfile " + certs.caFile + " 2>&1"},
                      &output);
        EXPECT_EQ(output.find("HTTP/1.1 ") == std::string::npos, renegotiate) << output;
    }
}

TEST_F(WebTls, OpensslOlderThanTls12IsRefused)
{
    const mailtest::Certs& certs = mailtest::Certs::Get();
    struct Case {
        const char* version;
        bool accepted;
    };
    const Case cases[] = {{"-tls1", false}, {"-tls1_1", false}, {"-tls1_2", true}, {"-tls1_3", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::string output;
        // Security level 0: the client would offer TLS 1.0 and 1.1 at all.
        const int status = mailtest::Run({"/usr/bin/openssl", "s_client", c.version, "-cipher", "DEFAULT@SECLEVEL=0",
                                          "-connect", "127.0.0.1:" + Port(server), "-CAfile", certs.caFile,
                                          "-verify_return_error"},
                                         &output);
        EXPECT_EQ(status == 0, c.accepted) << output;
    }
}

}  // namespace
