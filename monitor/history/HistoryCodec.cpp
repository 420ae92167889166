// SPDX-License-Identifier: GPL-3.0-or-later
// See HistoryCodec.h.
#include "HistoryCodec.h"

#include <zlib.h>

namespace hidvarnok::history {
namespace {

// The first byte of a block: how the rest is held.
constexpr char kPlain = 0;
// After this byte comes the body's length in four bytes, lowest first, and then the zlib stream; a
// plain block goes straight on with the body.
constexpr char kDeflated = 1;

// Writes seven bits a byte, lowest first, with the high bit set on each byte but the last. 300
// becomes 0xAC 0x02: its low seven bits are 0x2C, and 300 >> 7 leaves 2. Zero still takes one
// byte.
void PutUnsigned(std::string& out, std::uint64_t value)
{
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Interleaves the signs so that a small negative number stays short: 0, -1, 1, -2 become 0, 1, 2,
// 3. For a negative number value >> 63 is all ones, which flips the bits of the doubled value.
void PutSigned(std::string& out, std::int64_t value)
{
    PutUnsigned(out, (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

class CReader
{
public:
    // Keeps only a reference, so the bytes must outlive the reader.
    explicit CReader(const std::string& bytes) : m_bytes(bytes) {}
    bool Unsigned(std::uint64_t& value)
    {
        value = 0;
        // Ten bytes, at shifts 0 to 63, hold any 64-bit value. Running out of input, or a tenth
        // byte that still asks for more, ends in false.
        for (int shift = 0; shift < 64 && m_at < m_bytes.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(m_bytes[m_at++]);
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    bool Signed(std::int64_t& value)
    {
        std::uint64_t raw = 0;
        if (!Unsigned(raw))
            return false;
        // Undoes PutSigned: raw 1 gives 0 ^ -1 = -1, raw 2 gives 1 ^ 0 = 1.
        value = static_cast<std::int64_t>(raw >> 1) ^ -static_cast<std::int64_t>(raw & 1);
        return true;
    }

private:
    const std::string& m_bytes;
    std::size_t m_at = 0;
};

std::string Framed(const std::string& body, bool deflate)
{
    if (!deflate)
        return kPlain + body;
    // The most room zlib can need for this body; compress2 then leaves the true length in size,
    // and the resize cuts off the rest.
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::string out(1 + sizeof(std::uint32_t) + size, '\0');
    out[0] = kDeflated;
    const auto length = static_cast<std::uint32_t>(body.size());
    for (std::size_t i = 0; i < sizeof length; ++i)
        out[1 + i] = static_cast<char>(length >> (8 * i));
    compress2(reinterpret_cast<Bytef*>(&out[1 + sizeof length]), &size,
              reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()), Z_BEST_COMPRESSION);
    out.resize(1 + sizeof length + size);
    return out;
}

std::optional<std::string> Unframed(const std::string& packed)
{
    if (packed.empty())
        return std::nullopt;
    if (packed[0] == kPlain)
        return packed.substr(1);
    if (packed[0] != kDeflated || packed.size() < 1 + sizeof(std::uint32_t))
        return std::nullopt;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < sizeof length; ++i)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(packed[1 + i])) << (8 * i);
    // No block of the store comes near this; a larger length is damage.
    if (length > (64u << 20))
        return std::nullopt;
    std::string body(length, '\0');
    // size goes in as the room in body and comes back as the bytes written, so a stream that ends
    // short of the recorded length is refused too.
    uLongf size = length;
    const std::size_t head = 1 + sizeof length;
    if (uncompress(reinterpret_cast<Bytef*>(body.data()), &size, reinterpret_cast<const Bytef*>(packed.data() + head),
                   static_cast<uLong>(packed.size() - head)) != Z_OK || size != length)
        return std::nullopt;
    return body;
}

}  // namespace

// Stores each sample as its difference from the one before, the first from base and 0. With base
// 1000, (1000, 320) and (1001, 320) give the numbers 2, 0, 320, 1, 0: a steady second costs two
// bytes.
std::string PackSamples(const std::vector<Sample>& samples, std::int64_t base, bool deflate)
{
    std::string body;
    PutUnsigned(body, samples.size());
    std::int64_t when = base;
    std::int32_t value = 0;
    for (const Sample& sample : samples) {
        PutSigned(body, sample.when - when);
        PutSigned(body, sample.sixteenths - value);
        when = sample.when;
        value = sample.sixteenths;
    }
    return Framed(body, deflate);
}

// base must be the one given to PackSamples. When the bytes break off halfway, the samples already
// read stay in out.
bool UnpackSamples(const std::string& packed, std::int64_t base, std::vector<Sample>& out)
{
    const std::optional<std::string> body = Unframed(packed);
    if (!body)
        return false;
    CReader reader(*body);
    std::uint64_t count = 0;
    if (!reader.Unsigned(count))
        return false;
    std::int64_t when = base;
    std::int64_t value = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::int64_t dt = 0;
        std::int64_t dv = 0;
        if (!reader.Signed(dt) || !reader.Signed(dv))
            return false;
        when += dt;
        value += dv;
        out.push_back({when, static_cast<std::int32_t>(value)});
    }
    return true;
}

std::string PackMinutes(const std::vector<Minute>& minutes, std::int64_t base)
{
    std::string body;
    PutUnsigned(body, minutes.size());
    std::int64_t start = base;
    std::int32_t min = 0;
    for (const Minute& minute : minutes) {
        // Starts are held in whole minutes, so each must lie a multiple of 60 seconds from base.
        // Hour records fit as well, at 60 a step.
        PutSigned(body, (minute.start - start) / 60);
        PutUnsigned(body, static_cast<std::uint64_t>(minute.count));
        PutSigned(body, minute.min - min);
        PutUnsigned(body, static_cast<std::uint64_t>(minute.max - minute.min));
        // The sum above count lowest values: small, and exact.
        PutUnsigned(body, static_cast<std::uint64_t>(minute.sum - std::int64_t{minute.count} * minute.min));
        start = minute.start;
        min = minute.min;
    }
    return Framed(body, true);
}

bool UnpackMinutes(const std::string& packed, std::int64_t base, std::vector<Minute>& out)
{
    const std::optional<std::string> body = Unframed(packed);
    if (!body)
        return false;
    CReader reader(*body);
    std::uint64_t count = 0;
    if (!reader.Unsigned(count))
        return false;
    // One record is carried through the loop: start and min add up their differences, while count,
    // max and sum are set anew each time.
    Minute minute;
    minute.start = base;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::int64_t dminutes = 0;
        std::uint64_t readings = 0;
        std::int64_t dmin = 0;
        std::uint64_t span = 0;
        std::uint64_t above = 0;
        if (!reader.Signed(dminutes) || !reader.Unsigned(readings) || !reader.Signed(dmin) || !reader.Unsigned(span)
            || !reader.Unsigned(above))
            return false;
        minute.start += dminutes * 60;
        minute.count = static_cast<std::int32_t>(readings);
        minute.min += static_cast<std::int32_t>(dmin);
        minute.max = minute.min + static_cast<std::int32_t>(span);
        minute.sum = std::int64_t{minute.count} * minute.min + static_cast<std::int64_t>(above);
        out.push_back(minute);
    }
    return true;
}

}  // namespace hidvarnok::history
