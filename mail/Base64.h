// SPDX-License-Identifier: GPL-3.0-or-later
// CBase64: Base64 (RFC 4648 alphabet and padding) for the SMTP client, broken into
// lines of 76 characters with CR LF the way the mail attachments need them.
#pragma once

#include <cstdint>
#include <string>

class CBase64
{
public:
    // Encodes `length` bytes of `data` (taken as unsigned 0..255). After every 57
    // input bytes (one full line of 76 characters) comes CR LF, also at the very
    // end; a final padded group is never followed by CR LF. A length of 0 or less
    // gives an empty text. Each call starts a fresh line count.
    std::string Encode(const void* data, std::int32_t length) const;
};
