// SPDX-License-Identifier: GPL-3.0-or-later
// The text of an e-mail message as it goes after DATA: the headers (encoded
// words for non-ASCII text, RFC 2231 parameters, a folded To:), the text part
// with its lines dot-stuffed, and the framing of the Base64 attachments.
#pragma once

#include <string>
#include <vector>

namespace smtp {

// The text without blanks and tabs at either end.
std::string Trim(const std::string& s);
// Base64 on one line: credentials and encoded words must not be broken by CR LF.
std::string Base64OneLine(const std::string& s);
// The last part of a path, the name an attachment is sent under.
std::string FileName(const std::string& path);

// The headers and the text part of a multipart/mixed message, up to where the
// first attachment begins. The body's lines end in CR LF, and a line that
// begins with "." gets a second one, so no body line can end the DATA section.
// An HTML body with a plain alternative makes the text part a
// multipart/alternative of the plain text and the HTML.
std::string MessageHead(const std::string& senderName, const std::string& senderAddress,
                        const std::vector<std::string>& recipients, const std::string& subject,
                        const std::string& body, bool html, const std::string& plainAlternative = {});
// The part header of an attachment sent under `fileName`, Base64 to follow.
std::string AttachmentHead(const std::string& fileName);
// The closing boundary and the line that ends the DATA section.
std::string MessageEnd();

} // namespace smtp
