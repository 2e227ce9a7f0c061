/*
 * Computes MD5 digests piece by piece and offers the engine through overloads for memory, streams
 * and wide text. Feed counts the bits, completes a partly filled 64-byte buffer and hands full
 * blocks to Transform, which updates the four state words. FinalizeAsValue sends the padding and
 * the length through Feed too, so the last block takes the same path, then reads the state out and
 * resets it. Overloads for data in memory go through Digest, while the stream overload drives an
 * engine itself.
 */
#include "base/text/md5.h"

#include <algorithm>
#include <cstring>

#include "base/text/encoding.h"
#include "base/text/stringify.h"

namespace ovra {

namespace {

// Needs n from 1 to 31, since a shift by 32 would be undefined; the table below stays within 4 to
// 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void PutLittleEndian(unsigned char* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

MD5HashValue Digest(const void* data, uint64_t size) {
    MD5Engine engine;
    engine.Feed(BinaryStringView(static_cast<const char*>(data), size));
    return engine.FinalizeAsValue();
}

template <class C>
typename Allocator<C>::View WriteDigest(const Allocator<C>& out, const MD5HashValue& digest) {
    Stringify<MD5HashValue>::ToString(out, digest);
    return detail::WrittenText(out);
}

// Callers encode into this string before they touch their output, which is why a failed conversion
// leaves the target unchanged.
std::string Utf8Of(const StringView& text) {
    return EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
}

}  // namespace

MD5Engine::MD5Engine() { Reset(); }

void MD5Engine::Reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    count_[0] = count_[1] = 0;
    std::memset(buffer_, 0, sizeof(buffer_));
}

// Mixes one block into the state in 64 steps, 16 for each of four mixing functions. Unsigned
// arithmetic supplies the wrap-around modulo 2^32 that the algorithm relies on.
void MD5Engine::Transform(const unsigned char block[64]) {
    uint32_t m[16];
    // Assembling words from single bytes fixes the little-endian order on every host and puts no
    // alignment demand on the block.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 |
               uint32_t{block[4 * i + 2]} << 16 | uint32_t{block[4 * i + 3]} << 24;
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all 16 words once in its own order: here i = 16, 17, 18 picks
            // words 1, 6, 11.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + Rotl(a + f + kSines[i] + m[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the previous state, not stored over it, so each block depends
    // on those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void MD5Engine::Feed(BinaryStringView data) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
    uint64_t size = data.size();
    // The buffer's fill level is derived from the bit count: after 70 bytes the count is 560, and
    // 560 / 8 modulo 64 gives 6.
    unsigned used = (count_[0] >> 3) & 63;
    const uint64_t bits = (uint64_t{count_[1]} << 32 | count_[0]) + (size << 3);
    count_[0] = static_cast<uint32_t>(bits);
    count_[1] = static_cast<uint32_t>(bits >> 32);
    if (used > 0) {
        const uint64_t fill = std::min<uint64_t>(64 - used, size);
        std::memcpy(buffer_ + used, p, fill);
        used += static_cast<unsigned>(fill);
        p += fill;
        size -= fill;
        // Still short of a block, so the bytes wait in the buffer for a later call.
        if (used < 64) return;
        Transform(buffer_);
    }
    for (; size >= 64; size -= 64, p += 64) Transform(p);
    if (size > 0) std::memcpy(buffer_, p, size);
}

MD5HashValue MD5Engine::FinalizeAsValue() {
    // The length must be saved before the padding is fed, because Feed adds the padding to the
    // count.
    unsigned char length[8];
    PutLittleEndian(length, count_[0]);
    PutLittleEndian(length + 4, count_[1]);
    const unsigned used = (count_[0] >> 3) & 63;
    static const unsigned char kPadding[64] = {0x80};
    // Pads to 56 modulo 64, leaving 8 bytes for the length, and adds at least one byte: 3 used
    // bytes take 53 (3 + 53 + 8 = 64), while 60 take 60 (60 + 60 + 8 = 128).
    const unsigned pad = used < 56 ? 56 - used : 120 - used;
    Feed(BinaryStringView(reinterpret_cast<const char*>(kPadding), pad));
    Feed(BinaryStringView(reinterpret_cast<const char*>(length), 8));
    MD5HashValue digest;
    for (int i = 0; i < 4; ++i) PutLittleEndian(digest.bytes.data() + 4 * i, state_[i]);
    Reset();
    return digest;
}

void md5(char (&digest)[16], const char* data, unsigned long size) {
    const MD5HashValue value = Digest(data, size);
    std::memcpy(digest, value.bytes.data(), 16);
}

void md5(const char* data, unsigned long size, char* out) {
    StaticAllocator<char> target(out, 33);
    Stringify<MD5HashValue>::ToString(target, Digest(data, size));
    out[32] = '\0';
}

std::string md5(const char* data, unsigned long size) { return ToBinaryString(Digest(data, size)); }

std::string md5(const std::string& data) { return md5(data.data(), data.size()); }

std::wstring md5(std::istream& in) {
    MD5Engine engine;
    char block[64];
    for (;;) {
        in.read(block, sizeof(block));
        // Feeding comes before the state test because the final short read both delivers bytes and
        // sets the fail state: 100 bytes arrive as 64, then 36 with failure.
        engine.Feed(BinaryStringView(block, static_cast<uint64_t>(in.gcount())));
        if (in.fail() || in.bad()) break;
    }
    return ToWString(engine.FinalizeAsValue());
}

StringView md5(const Allocator<wchar_t>& out, const StringView& text) {
    const std::string bytes = Utf8Of(text);
    return WriteDigest(out, Digest(bytes.data(), bytes.size()));
}

BinaryStringView md5(const Allocator<char>& out, const StringView& text) {
    const std::string bytes = Utf8Of(text);
    return WriteDigest(out, Digest(bytes.data(), bytes.size()));
}

StringView md5(const Allocator<wchar_t>& out, const BinaryStringView& data) {
    return WriteDigest(out, Digest(data.data(), data.size()));
}

BinaryStringView md5(const Allocator<char>& out, const BinaryStringView& data) {
    return WriteDigest(out, Digest(data.data(), data.size()));
}

}  // namespace ovra
