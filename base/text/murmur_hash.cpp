/*
 * Computes MurmurHash3 values in one call or piece by piece, and converts digests to and from
 * hexadecimal text. The one-shot and streaming 128-bit paths share MixBlock for full 16-byte
 * blocks and Finish for the remainder, so both must cut the input at the same multiples of 16 to
 * agree. HashingStream gathers characters in a small buffer that drains into an engine. The
 * 128-bit Hash overloads all lead to one pointer-and-size form, which holds the rule for empty
 * input; the 32-bit hash has its own loop and no such rule.
 */
#include "base/text/murmur_hash.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <streambuf>

#include "base/text/exception.h"

namespace ovra {

namespace {

// Must equal the initial h1_ and h2_ of MurmurEngine, or a fresh engine would disagree with the
// one-shot functions and with itself after a reset.
constexpr uint64_t kSeed = 0xABC;
constexpr uint64_t kC1 = 0x87c37b91114253d5ull;
constexpr uint64_t kC2 = 0x4cf5ad432745937full;

inline uint64_t Rotl64(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

inline uint64_t Load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);  // the platform is little-endian, as the hash's byte order
    return v;
}

// Each step can be inverted (a xor with a right shift, a product with an odd constant), so
// different inputs never collide here.
inline uint64_t Fmix64(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}

inline uint32_t Fmix32(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// The order matters: h2 takes in the h1 already updated by this block, so the two halves cannot be
// computed independently.
inline void MixBlock(uint64_t& h1, uint64_t& h2, const unsigned char* block) {
    uint64_t k1 = Load64(block);
    uint64_t k2 = Load64(block + 8);
    k1 *= kC1;
    k1 = Rotl64(k1, 31);
    k1 *= kC2;
    h1 ^= k1;
    h1 = Rotl64(h1, 27);
    h1 += h2;
    h1 = h1 * 5 + 0x52dce729;
    k2 *= kC2;
    k2 = Rotl64(k2, 33);
    k2 *= kC1;
    h2 ^= k2;
    h2 = Rotl64(h2, 31);
    h2 += h1;
    h2 = h2 * 5 + 0x38495ab5;
}

// The tail of 0 to 15 bytes and the finalisation with the byte length.
MurmurHashValue Finish(uint64_t h1, uint64_t h2, const unsigned char* tail, unsigned tail_size,
                       uint64_t length) {
    uint64_t k1 = 0;
    uint64_t k2 = 0;
    // Bytes 8 and up form k2, lowest byte first: with a tail of 10, byte 9 is shifted by 8 and
    // byte 8 by 0.
    for (unsigned i = tail_size; i > 8; --i) k2 ^= uint64_t{tail[i - 1]} << (8 * (i - 9));
    if (tail_size > 8) {
        k2 *= kC2;
        k2 = Rotl64(k2, 33);
        k2 *= kC1;
        h2 ^= k2;
    }
    for (unsigned i = std::min(tail_size, 8u); i > 0; --i)
        k1 ^= uint64_t{tail[i - 1]} << (8 * (i - 1));
    if (tail_size > 0) {
        k1 *= kC1;
        k1 = Rotl64(k1, 31);
        k1 *= kC2;
        h1 ^= k1;
    }
    // Mixing in the length separates inputs whose tails differ just by trailing zero bytes, which
    // leave k1 and k2 unchanged.
    h1 ^= length;
    h2 ^= length;
    h1 += h2;
    h2 += h1;
    h1 = Fmix64(h1);
    h2 = Fmix64(h2);
    h1 += h2;
    h2 += h1;
    return MurmurHashValue{h1, h2};
}

std::wstring ToText(const MurmurHashValue& value) { return ToWString(value); }

}  // namespace

namespace detail {

MurmurHashValue MurmurHash3x64_128(const void* data, uint64_t size, uint64_t seed) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint64_t h1 = seed;
    uint64_t h2 = seed;
    const uint64_t blocks = size / 16;
    for (uint64_t i = 0; i < blocks; ++i) MixBlock(h1, h2, bytes + 16 * i);
    return Finish(h1, h2, bytes + 16 * blocks, static_cast<unsigned>(size & 15), size);
}

uint32_t MurmurHash3x86_32(const void* data, int32_t size, uint32_t seed) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    constexpr uint32_t c1 = 0xcc9e2d51u;
    constexpr uint32_t c2 = 0x1b873593u;
    uint32_t h1 = seed;
    const int32_t blocks = size / 4;
    for (int32_t i = 0; i < blocks; ++i) {
        uint32_t k1;
        std::memcpy(&k1, bytes + 4 * i, 4);
        k1 *= c1;
        k1 = Rotl32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
        h1 = Rotl32(h1, 13);
        h1 = h1 * 5 + 0xe6546b64u;
    }
    // A negative size runs no blocks, and the clamp keeps the tail from starting before the data:
    // size -5 gives blocks = -1 but a tail at offset 0.
    const unsigned char* tail = bytes + 4 * (blocks > 0 ? blocks : 0);
    uint32_t k1 = 0;
    // The cases fall through so that 3 leftover bytes collect all three before the mixing in case
    // 1; with none left, h1 stays as it is.
    switch (size & 3) {
        case 3:
            k1 ^= uint32_t{tail[2]} << 16;
            [[fallthrough]];
        case 2:
            k1 ^= uint32_t{tail[1]} << 8;
            [[fallthrough]];
        case 1:
            k1 ^= tail[0];
            k1 *= c1;
            k1 = Rotl32(k1, 15);
            k1 *= c2;
            h1 ^= k1;
    }
    h1 ^= static_cast<uint32_t>(size);
    return Fmix32(h1);
}

}  // namespace detail

// Engine.

void MurmurEngine::Feed(BinaryStringView data) {
    const char* p = data.data();
    uint64_t left = data.size();
    while (left > 0) {
        // Block takes a signed 32-bit size, so longer input is cut into pieces. The cuts do not
        // affect the value, since Block carries incomplete blocks over.
        const uint64_t piece = std::min<uint64_t>(left, INT32_MAX);
        Block(p, static_cast<int32_t>(piece));
        p += piece;
        left -= piece;
    }
}

void MurmurEngine::Block(const char* data, int32_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    uint32_t n = static_cast<uint32_t>(size);
    // The counter is signed 32-bit by layout; it wraps as an unsigned one would.
    totalLength_ = static_cast<int32_t>(static_cast<uint32_t>(totalLength_) + n);
    // Completes a block begun by an earlier call. With 10 bytes held and 20 arriving, 6 fill the
    // block, which is mixed, and the other 14 become the new tail.
    if (tailLength_ > 0) {
        const uint32_t fill = std::min<uint32_t>(16 - static_cast<uint32_t>(tailLength_), n);
        std::memcpy(tail_ + tailLength_, p, fill);
        tailLength_ += static_cast<int32_t>(fill);
        p += fill;
        n -= fill;
        if (tailLength_ < 16) return;
        MixBlock(h1_, h2_, tail_);
        tailLength_ = 0;
    }
    for (; n >= 16; n -= 16, p += 16) MixBlock(h1_, h2_, p);
    // Here n is below 16, so the rest fits; tail_ must be empty at this point, as the copy starts
    // at its beginning.
    std::memcpy(tail_, p, n);
    tailLength_ = static_cast<int32_t>(n);
}

MurmurHashValue MurmurEngine::FinalizeAsValue() {
    if (totalLength_ == 0) return MurmurHashValue{};
    const MurmurHashValue value = Finish(h1_, h2_, tail_, static_cast<unsigned>(tailLength_),
                                         static_cast<uint64_t>(static_cast<int64_t>(totalLength_)));
    // The bytes in tail_ can stay, because a zero tailLength_ makes them unreachable until
    // overwritten.
    h1_ = h2_ = kSeed;
    totalLength_ = 0;
    tailLength_ = 0;
    return value;
}

// Stream.

class HashingStream::HashingBuffer : public std::streambuf {
public:
    explicit HashingBuffer(GenericHasher<MurmurEngine>& hasher) : hasher_(&hasher) {
        setp(area_, area_ + sizeof(area_));
    }
    // Passing eof drains the area without storing a character, so the hasher must still be alive
    // here.
    ~HashingBuffer() override { overflow(traits_type::eof()); }

protected:
    // Called by the stream when the area is full. Draining first makes room for c; not_eof turns
    // an eof argument into a value that does not signal failure.
    int_type overflow(int_type c) override {
        Drain();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    // Reached through flush(), which makes the bytes written so far visible to the hasher.
    int sync() override {
        Drain();
        return 0;
    }

private:
    // Feeds exactly the bytes between pbase and pptr, then resets the pointers so that none is fed
    // twice.
    void Drain() {
        hasher_->GetEngine().Feed(
            BinaryStringView(pbase(), static_cast<uint64_t>(pptr() - pbase())));
        setp(area_, area_ + sizeof(area_));
    }

    GenericHasher<MurmurEngine>* hasher_;
    char area_[256];
};

HashingStream::HashingStream(GenericHasher<MurmurEngine>& hasher)
    : std::ostream(nullptr), buffer_(std::make_unique<HashingBuffer>(hasher)) {
    // The base class is constructed before buffer_, so it starts with a null buffer, which sets
    // badbit; installing the real one here also clears that state.
    rdbuf(buffer_.get());
}

HashingStream::~HashingStream() {
    // The buffer feeds what it still holds while it is destroyed.
    rdbuf(nullptr);
    buffer_.reset();
}

// One-shot functions.

void Hash(const char* data, unsigned long size, MurmurHashValue& value) {
    // Without the special case an empty input would return the mixed seed, whereas the engine
    // gives zero for it.
    value = size == 0 ? MurmurHashValue{} : detail::MurmurHash3x64_128(data, size, kSeed);
}

void Hash(const char* begin, const char* end, MurmurHashValue& value) {
    Hash(begin, static_cast<unsigned long>(end - begin), value);
}

void Hash(const std::vector<char>& data, MurmurHashValue& value) {
    Hash(data.data(), data.size(), value);
}

void Hash(const char* data, unsigned long size, unsigned char* out) {
    MurmurHashValue value;
    Hash(data, size, value);
    std::memcpy(out, &value.first, 8);
    std::memcpy(out + 8, &value.second, 8);
}

std::wstring Hash(const char* data, unsigned long size) {
    MurmurHashValue value;
    Hash(data, size, value);
    return ToText(value);
}

std::wstring Hash(const BinaryStringView& data) { return Hash(data.data(), data.size()); }

std::wstring Hash(const std::string& data) { return Hash(data.data(), data.size()); }

std::wstring Hash(const StringView& text) {
    static_assert(sizeof(wchar_t) == 4, "wide text is hashed as UTF-32 code units");
    // The size is in bytes: a text of 3 characters hashes 12.
    return Hash(reinterpret_cast<const char*>(text.data()), text.size() * 4);
}

std::wstring Hash(const std::wstring& text) { return Hash(StringView(text)); }

uint32_t Hash32(const char* data, unsigned long size) {
    // Empty input is not special here: it gives Fmix32 of the seed, not zero.
    return detail::MurmurHash3x86_32(data, static_cast<int32_t>(size), kSeed);
}

uint32_t Hash32(const std::string& data) { return Hash32(data.data(), data.size()); }

uint32_t Hash32(const StringView& text) {
    // The byte count is computed modulo 2^32 before it is reinterpreted as signed.
    const uint32_t bytes = static_cast<uint32_t>(text.size()) * 4u;
    return detail::MurmurHash3x86_32(text.data(), static_cast<int32_t>(bytes), kSeed);
}

uint32_t Hash32(const std::wstring& text) { return Hash32(StringView(text)); }

// Sums, unlike xor, keep equal values from cancelling out. The zero value of empty input changes
// nothing.
MurmurHashValue HashCombineUnordered(MurmurHashValue a, MurmurHashValue b) {
    return MurmurHashValue{a.first + b.first, a.second + b.second};
}

// Text forms.

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

template <class C>
void WriteWordHex(C* dst, uint64_t word) {
    // Filled from the right, as the lowest digit comes off first; leading zeros stay, so 0x1a
    // becomes fourteen zeros and "1a".
    for (int i = 15; i >= 0; --i, word >>= 4) dst[i] = static_cast<C>(kHexDigits[word & 15]);
}

template <class C>
void WriteMurmurText(const Allocator<C>& out, const MurmurHashValue& value) {
    C* dst = detail::WriteUninitialized(out, 32);
    // The second word is written first, and HashFromStringView relies on this order.
    WriteWordHex(dst, value.second);
    WriteWordHex(dst + 16, value.first);
}

template <class C>
void WriteMd5Text(const Allocator<C>& out, const MD5HashValue& value) {
    C* dst = detail::WriteUninitialized(out, 32);
    // Digits follow the byte order of the digest, high half first: byte 0x0f gives "0f".
    for (unsigned char b : value.bytes) {
        *dst++ = static_cast<C>(kHexDigits[b >> 4]);
        *dst++ = static_cast<C>(kHexDigits[b & 15]);
    }
}

// Returns -1 for anything that is not a digit. Upper case is accepted although the writers produce
// lower case.
int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

void Stringify<MurmurHashValue>::ToString(const Allocator<char>& out,
                                          const MurmurHashValue& value) {
    WriteMurmurText(out, value);
}

void Stringify<MurmurHashValue>::ToString(const Allocator<wchar_t>& out,
                                          const MurmurHashValue& value) {
    WriteMurmurText(out, value);
}

void Stringify<MD5HashValue>::ToString(const Allocator<char>& out, const MD5HashValue& value) {
    WriteMd5Text(out, value);
}

void Stringify<MD5HashValue>::ToString(const Allocator<wchar_t>& out, const MD5HashValue& value) {
    WriteMd5Text(out, value);
}

MurmurHashValue HashFromStringView(StringView text) {
    // Checked before the loop, which reads 32 characters unconditionally.
    if (text.size() != 32) throw Exception(L"MurmurHashValue string must be 32 symbols length");
    uint64_t words[2] = {0, 0};
    for (uint64_t i = 0; i < 32; ++i) {
        const int digit = HexDigitValue(text.data()[i]);
        if (digit < 0)
            throw Exception(L"Invalid symbol in MurmurHashValue string: " + text.to_string());
        // Characters 0 to 15 build words[0] and 16 to 31 build words[1], each shifting earlier
        // digits up by four bits.
        uint64_t& word = words[i / 16];
        word = (word << 4) | static_cast<uint64_t>(digit);
    }
    // Swapped back, because the text starts with the second word.
    return MurmurHashValue{words[1], words[0]};
}

}  // namespace ovra
