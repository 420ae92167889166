// SPDX-License-Identifier: GPL-3.0-or-later
// CSmtpClient: delivers one e-mail message to one SMTP server (EHLO or HELO,
// STARTTLS when offered or TLS from the first byte on port 465, AUTH LOGIN, a
// multipart/mixed message with a text part and Base64 attachments, QUIT).
// Credentials go only over TLS unless the caller allows them in clear.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSmtpConnection;
struct sockaddr;

// How a client talks to its server. The defaults suit the e-mail reports.
struct SmtpOptions
{
    // Limit for connecting (each address), for each send and for each whole reply.
    std::chrono::milliseconds timeout{30000};
    // A PEM file of certificate authorities trusted in addition to the system's
    // store (a test's own CA, a company CA). Empty: the system's store only.
    std::string caFile;
    // TLS from the first byte. By default only port 465 starts with TLS; a test can
    // force it on another port.
    bool implicitTls = false;
    // AUTH on a connection no TLS protects. Off: the password never goes in clear.
    bool allowPlainLogin = false;

    // The defaults, with caFile taken from the environment variable
    // HIDVARNOK_SMTP_CAFILE when it is set and not empty.
    static SmtpOptions FromEnvironment();
};

class CSmtpClient
{
public:
    static constexpr std::uint16_t kDefaultPort = 25;
    static constexpr std::uint16_t kImplicitTlsPort = 465;
    static constexpr const char* kBoundary = "vrelto";
    static constexpr int kChunkSize = 11400;   // 200 x 57 bytes: 200 whole Base64 lines

    explicit CSmtpClient(SmtpOptions options = SmtpOptions{});
    // Closes the connection if it is still open.
    virtual ~CSmtpClient();
    CSmtpClient(const CSmtpClient&) = delete;
    CSmtpClient& operator=(const CSmtpClient&) = delete;

    // Resolves `server`, connects (port 465: TLS handshake first), awaits the 220
    // greeting, says EHLO (HELO when EHLO is refused); when the server offers
    // STARTTLS, upgrades to TLS with the certificate checked against the CA store
    // and the server's name, and says EHLO again. The EHLO/HELO argument is
    // HelloName() of this machine and the connection's local end. The name
    // lookup ends at Abort() or the time-out, whatever the resolver does.
    // False (and closed) on any failure.
    bool Connect(const std::string& server, std::uint16_t port);
    // AUTH LOGIN with the user name, then the password, each Base64 on one line.
    // On a connection without TLS, unless SmtpOptions::allowPlainLogin, nothing
    // is sent and the login fails; LoginRefusedInClear() then tells why.
    bool Login(const std::string& userName, const std::string& password);
    bool LoginRefusedInClear() const { return m_refusedInClear; }
    // Envelope and message, then QUIT; closes the connection. Recipients are
    // trimmed of blanks and empty entries skipped; the first recipient refused
    // fails the whole operation. True once the server has accepted the message.
    // An attachment that cannot be opened or read closes the connection before the
    // message is complete, so the server discards it, and fails. An HTML body
    // with a plainAlternative goes as multipart/alternative: the plain text
    // first, for mail programs that show no HTML.
    bool SendMail(const std::string& senderAddress, const std::vector<std::string>& recipients,
                  const std::string& senderName, const std::string& subject,
                  const std::string& body, const std::vector<std::string>& attachmentPaths,
                  bool html, const std::string& plainAlternative = {});
    // Ends the connection without QUIT. Safe to call at any time, also twice.
    void Close();
    // Makes the dialogue running on another thread fail at its next wait, at once.
    // Thread-safe; the client stays failed until it is destroyed.
    void Abort();

    // What the last failure was: the step and the reason ("RCPT TO <x@y>: server
    // replied '550 no such user'"). Never holds a credential.
    const std::string& LastError() const { return m_lastError; }
    // True while a TLS session protects the connection.
    bool IsEncrypted() const;

    // Splits the text of an SMTP field: "host", "host:port", "[v6-address]:port",
    // blanks around it ignored. No port gives 25. False when the host is empty
    // or the port is not a number from 1 to 65535.
    static bool SplitServer(const std::string& field, std::string& host, std::uint16_t& port);
    // The forms above and ":port", taken apart without judging them: the host
    // (empty for ":port") and the port's text (empty when none is given).
    // False for a "[" without "]", anything but ":port" after "]", and a ":"
    // with nothing after it.
    static bool SplitHostPort(const std::string& field, std::string& host, std::string& portText);
    // The port that text names, when it is a number from lowest to 65535.
    static bool ParsePort(const std::string& text, long lowest, std::uint16_t& port);
    // True when the text holds CR, LF or NUL: such a text never goes into an SMTP
    // command or a header.
    static bool HasLineBreak(const std::string& text);
    // The EHLO/HELO argument (RFC 5321 4.1.1.1): `hostName` when it is a fully
    // qualified domain name, else the address literal of `local`, the local end
    // of the connection ("[192.0.2.7]", "[IPv6:2001:db8::7]").
    static std::string HelloName(const std::string& hostName, const sockaddr* local);

private:

    bool Fail(const std::string& what);
    bool Hello();
    bool StartTls(const std::string& server);
    bool SendCommand(const std::string& line, const char* step);
    bool Await(int code, const char* step, int alsoAccepted = -1);
    bool SendAttachment(const std::string& path);

    SmtpOptions m_options;
    std::unique_ptr<CSmtpConnection> m_conn;
    std::string m_lastError;
    std::string m_helloName;
    bool m_offersStartTls = false;
    bool m_refusedInClear = false;
    int m_lastCode = 0;
    std::atomic<bool> m_aborted{false};
    int m_abortFd = -1;
};
