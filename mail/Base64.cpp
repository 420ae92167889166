// SPDX-License-Identifier: GPL-3.0-or-later
// Base64 encoder with the 76-character line layout of MIME bodies.
#include "Base64.h"

namespace {
constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 76;
}

std::string CBase64::Encode(const void* data, std::int32_t length) const
{
    std::string out;
    if (data == nullptr || length <= 0)
        return out;
    const auto* p = static_cast<const unsigned char*>(data);
    const std::size_t n = static_cast<std::size_t>(length);
    const std::size_t whole = n / 3 * 3;
    // 4 characters per group plus CR LF per 19 groups, plus the padded group.
    out.reserve(whole / 3 * 4 + whole / 57 * 2 + 4);

    int lineCount = 0;
    for (std::size_t i = 0; i < whole; i += 3) {
        const unsigned b0 = p[i], b1 = p[i + 1], b2 = p[i + 2];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 << 4) | (b1 >> 4)) & 63];
        out += kAlphabet[((b1 << 2) | (b2 >> 6)) & 63];
        out += kAlphabet[b2 & 63];
        lineCount += 4;
        if (lineCount == kLineLength) {
            out += "\r\n";
            lineCount = 0;
        }
    }
    const std::size_t rest = n - whole;
    if (rest == 1) {
        const unsigned b0 = p[whole];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[(b0 & 3) << 4];
        out += "==";
    } else if (rest == 2) {
        const unsigned b0 = p[whole], b1 = p[whole + 1];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += kAlphabet[(b1 & 15) << 2];
        out += '=';
    }
    return out;
}
