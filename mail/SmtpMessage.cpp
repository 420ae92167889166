// SPDX-License-Identifier: GPL-3.0-or-later
// The text of an e-mail message: headers, text part and attachment framing.
#include "SmtpMessage.h"

#include "Base64.h"
#include "SmtpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>

namespace smtp {

namespace {

constexpr const char* kMailer = "HIDVarnok";

bool IsAscii(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// RFC 2047 encoded words of at most 75 characters, split between UTF-8 sequences
// and folded onto continuation lines.
std::string EncodedWords(const std::string& text)
{
    constexpr std::size_t kMaxBytes = 45;   // 60 Base64 characters + 12 of framing
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = std::min(text.size(), pos + kMaxBytes);
        while (end < text.size() && end > pos + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += "\r\n ";
        out += "=?utf-8?B?" + Base64OneLine(text.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

// The text of an unstructured header: as it is when ASCII, else encoded words.
std::string HeaderText(const std::string& text)
{
    return IsAscii(text) ? text : EncodedWords(text);
}

// The display name of the From: header: atoms as they are, other ASCII quoted,
// anything else as encoded words.
std::string DisplayName(const std::string& name)
{
    if (!IsAscii(name))
        return EncodedWords(name);
    static const std::string kAtext = "!#$%&'*+-/=?^_`{|}~ ";
    bool plain = true;
    for (unsigned char c : name)
        if (!std::isalnum(c) && kAtext.find(static_cast<char>(c)) == std::string::npos)
            plain = false;
    if (plain)
        return name;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A MIME parameter "Name=value": a plain token as it is, other ASCII quoted,
// anything else in the RFC 2231 form Name*=utf-8''%XX.
std::string MimeParameter(const char* name, const std::string& value)
{
    static const std::string kTspecials = "()<>@,;:\\\"/[]?= \t";
    bool token = !value.empty();
    for (unsigned char c : value)
        if (c < 0x21 || c >= 0x7F || kTspecials.find(static_cast<char>(c)) != std::string::npos)
            token = false;
    if (token)
        return std::string(name) + "=" + value;
    if (IsAscii(value)) {
        std::string quoted = std::string(name) + "=\"";
        for (char c : value) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return quoted + "\"";
    }
    std::string encoded = std::string(name) + "*=utf-8''";
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

std::string DateHeader()
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const long offset = tm.tm_gmtoff / 60;
    const long absOffset = offset < 0 ? -offset : offset;
    char buf[64];
    // Day and month names fixed in English: the program's locale must not leak in.
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec, offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
    return buf;
}

std::string MessageId(const std::string& senderAddress)
{
    std::string domain;
    const auto at = senderAddress.rfind('@');
    if (at != std::string::npos)
        domain = senderAddress.substr(at + 1);
    if (domain.empty() || domain.find_first_of("<>\"() \t[]\\,;:") != std::string::npos)
        domain = "hidvarnok.localdomain";
    std::random_device rd;
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    char buf[96];
    std::snprintf(buf, sizeof buf, "<%llx.%08x%08x.hidvarnok@", static_cast<unsigned long long>(ticks),
                  rd(), rd());
    return buf + domain + ">";
}

// The To: header, folded before a line would pass 78 characters.
std::string ToHeader(const std::vector<std::string>& recipients)
{
    std::string out = "To: ";
    std::size_t lineLength = out.size();
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        std::string item = recipients[i] + (i + 1 < recipients.size() ? "," : "");
        if (i > 0) {
            if (lineLength + 1 + item.size() > 78) {
                out += "\r\n";
                lineLength = 0;
            }
            out += ' ';
            ++lineLength;
        }
        out += item;
        lineLength += item.size();
    }
    return out + "\r\n";
}

// The body with CR LF line ends and every line that begins with "." given a
// second one, so no body line can end the DATA section.
std::string BodyForData(const std::string& body)
{
    std::string out;
    out.reserve(body.size() + 16);
    bool lineStart = true;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

} // namespace

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Base64 on one line: credentials and encoded words must not be broken by CR LF.
std::string Base64OneLine(const std::string& s)
{
    std::string b64 = CBase64().Encode(s.data(), static_cast<std::int32_t>(s.size()));
    std::string out;
    out.reserve(b64.size());
    for (char c : b64)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

std::string FileName(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}


std::string MessageHead(const std::string& senderName, const std::string& senderAddress,
                        const std::vector<std::string>& recipients, const std::string& subject,
                        const std::string& body, bool html, const std::string& plainAlternative)
{
    const std::string boundary = CSmtpClient::kBoundary;
    std::string head;
    head += "From:" + DisplayName(senderName) + "<" + senderAddress + ">\r\n";
    head += ToHeader(recipients);
    head += "Subject:" + HeaderText(subject) + "\r\n";
    head += "Date: " + DateHeader() + "\r\n";
    head += "Message-ID: " + MessageId(senderAddress) + "\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += std::string("X-Mailer:") + kMailer + "\r\n";
    head += "Content-type:multipart/mixed;Boundary=" + boundary + "\r\n\r\n";
    head += "--" + boundary + "\r\n";
    const auto textPart = [](const char* type, const std::string& text) {
        return std::string("Content-type:") + type + ";Charset=utf-8\r\nContent-Transfer-Encoding:8bit\r\n\r\n"
            + BodyForData(text) + "\r\n\r\n";
    };
    if (!html || plainAlternative.empty())
        return head + textPart(html ? "text/html" : "text/plain", body);
    // A boundary of its own that does not begin with the outer one, so no
    // line of the inner parts can be read as an outer boundary.
    const std::string alternative = "alternative-" + boundary;
    head += "Content-type:multipart/alternative;Boundary=" + alternative + "\r\n\r\n";
    head += "--" + alternative + "\r\n" + textPart("text/plain", plainAlternative);
    head += "--" + alternative + "\r\n" + textPart("text/html", body);
    head += "--" + alternative + "--\r\n\r\n";
    return head;
}

std::string AttachmentHead(const std::string& fileName)
{
    return std::string("--") + CSmtpClient::kBoundary + "\r\n" +
           "Content-Type:application/octet-stream;" + MimeParameter("Name", fileName) + "\r\n" +
           "Content-Disposition:attachment;" + MimeParameter("FileName", fileName) + "\r\n" +
           "Content-Transfer-Encoding:Base64\r\n\r\n";
}

std::string MessageEnd()
{
    return std::string("--") + CSmtpClient::kBoundary + "--\r\n.\r\n";
}

} // namespace smtp
