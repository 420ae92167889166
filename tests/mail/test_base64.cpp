// SPDX-License-Identifier: GPL-3.0-or-later
// CBase64: RFC 4648 vectors, the 76-character line layout, and random inputs
// against OpenSSL's encoder.
#include "Base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& bytes)
{
    return CBase64().Encode(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// The expected layout built independently: OpenSSL's single-line Base64, then
// CR LF after every 76 characters that come from whole 3-byte groups.
std::string Reference(const std::vector<unsigned char>& data)
{
    std::string flat(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&flat[0]), data.data(),
                                  static_cast<int>(data.size()));
    flat.resize(static_cast<std::size_t>(n));
    const std::size_t unpadded = data.size() / 3 * 4;   // characters of whole groups
    std::string out;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        out += flat[i];
        if ((i + 1) % 76 == 0 && i + 1 <= unpadded)
            out += "\r\n";
    }
    return out;
}

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Encode(in), out) << "input \"" << in << "\"";
}

TEST(Base64, ZeroAndNegativeLengthGiveEmptyText)
{
    const char data[] = "abc";
    EXPECT_EQ(CBase64().Encode(data, 0), "");
    EXPECT_EQ(CBase64().Encode(data, -3), "");
    EXPECT_EQ(CBase64().Encode(nullptr, 0), "");
}

TEST(Base64, HighBytesAreUnsigned)
{
    EXPECT_EQ(Encode(std::string("\xff\xfe\xfd", 3)), "//79");
    EXPECT_EQ(Encode(std::string("\x80", 1)), "gA==");
    EXPECT_EQ(Encode(std::string("\xfb\xff", 2)), "+/8=");
}

struct LayoutCase
{
    int length;
    std::vector<int> lineLengths;   // characters of each line, in order
    bool endsWithCrLf;
};

TEST(Base64, LineLayout)
{
    const LayoutCase cases[] = {
        {1, {4}, false},          // 2 characters and "=="
        {2, {4}, false},          // 3 characters and "="
        {3, {4}, false},          // no padding, no line break
        {55, {76}, false},        // 72 + a padded group of 4: 76 without CR LF
        {56, {76}, false},
        {57, {76}, true},         // one full line, CR LF even at the very end
        {58, {76, 4}, false},     // the padded group alone on a last line
        {114, {76, 76}, true},
        {11400, std::vector<int>(200, 76), true},
        {11401, [] { auto v = std::vector<int>(200, 76); v.push_back(4); return v; }(), false},
    };
    for (const LayoutCase& c : cases) {
        const std::string text = Encode(std::string(static_cast<std::size_t>(c.length), 'x'));
        std::vector<int> lines;
        std::size_t start = 0;
        for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
            lines.push_back(static_cast<int>(at - start));
        if (start < text.size())
            lines.push_back(static_cast<int>(text.size() - start));
        EXPECT_EQ(lines, c.lineLengths) << "length " << c.length;
        EXPECT_EQ(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0, c.endsWithCrLf)
            << "length " << c.length;
        EXPECT_EQ(text.find('\n'), text.find("\r\n") == std::string::npos ? std::string::npos : text.find("\r\n") + 1);
    }
}

TEST(Base64, PaddingAfterOneAndTwoRemainingBytes)
{
    EXPECT_EQ(Encode(std::string(58, '\0')).substr(78), "AA==");
    EXPECT_EQ(Encode(std::string(59, '\0')).substr(78), "AAA=");
}

TEST(Base64, EachCallStartsAFreshLine)
{
    const CBase64 encoder;
    const std::string a(40, 'a');
    const std::string first = encoder.Encode(a.data(), 40);
    EXPECT_EQ(encoder.Encode(a.data(), 40), first);
    EXPECT_EQ(first.find("\r\n"), std::string::npos);
}

TEST(Base64, RandomInputsMatchOpenSsl)
{
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 3000);
    for (int round = 0; round < 500; ++round) {
        std::vector<unsigned char> data(static_cast<std::size_t>(round < 200 ? round : length(rng)));
        for (unsigned char& b : data)
            b = static_cast<unsigned char>(byte(rng));
        ASSERT_EQ(CBase64().Encode(data.data(), static_cast<std::int32_t>(data.size())), Reference(data))
            << "length " << data.size();
    }
}

} // namespace
