// MurmurHash3 with the fixed seed 0xABC: the 128-bit (x64) hash for content fingerprints and
// derived names, the 32-bit (x86) hash, a streaming engine and an order-free combination.
// The hash is not keyed: the same bytes give the same value in every process.
//
//   std::wstring name = ovra::Hash(std::string("payload"));   // 32 hexadecimal digits
//   ovra::GenericHasher<ovra::MurmurEngine> hasher;
//   { ovra::HashingStream s(hasher); s << "pay" << "load"; }
//   hasher.Finalize() == ovra::HashFromStringView(name);    // true
//
// Wide text is hashed as its UTF-32 code units, four little-endian bytes each. Every
// 128-bit function gives the all-zero value for empty input.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/text/hash_value.h"
#include "base/text/string_view.h"

namespace ovra {

// Streaming MurmurHash3 x64-128. For input shorter than 2^31 bytes the value equals that of
// the one-shot functions over the same bytes.
class MurmurEngine {
public:
    void Feed(BinaryStringView data);
    // The value of everything fed since the last reset, then a reset. With nothing fed the
    // value is zero and the engine stays as it is.
    MurmurHashValue FinalizeAsValue();

private:
    void Block(const char* data, int32_t size);

    uint64_t h1_ = 0xABC;
    uint64_t h2_ = 0xABC;
    unsigned char tail_[16] = {};
    int32_t totalLength_ = 0;
    int32_t tailLength_ = 0;
};

// A hasher object over an engine (MurmurEngine or MD5Engine).
template <class Engine>
class GenericHasher {
public:
    using Value = decltype(std::declval<Engine&>().FinalizeAsValue());

    void Feed(BinaryStringView data) { engine_.Feed(data); }
    // The value of everything fed so far; the engine starts afresh.
    Value Finalize() { return engine_.FinalizeAsValue(); }
    Engine& GetEngine() { return engine_; }

private:
    Engine engine_;
};

// A narrow output stream whose bytes go to a Murmur hasher, 256 at a time. After flush() or
// destruction the hasher has seen every byte written. The hasher must outlive the stream.
class HashingStream : public std::ostream {
public:
    explicit HashingStream(GenericHasher<MurmurEngine>& hasher);
    ~HashingStream() override;

private:
    class HashingBuffer;
    std::unique_ptr<HashingBuffer> buffer_;
};

void Hash(const char* data, unsigned long size, MurmurHashValue& value);
void Hash(const char* begin, const char* end, MurmurHashValue& value);
void Hash(const std::vector<char>& data, MurmurHashValue& value);
// 16 bytes at `out`: first, then second, each little-endian.
void Hash(const char* data, unsigned long size, unsigned char* out);
// The 32-character text form of the value.
std::wstring Hash(const char* data, unsigned long size);
std::wstring Hash(const BinaryStringView& data);
std::wstring Hash(const std::string& data);
std::wstring Hash(const StringView& text);
std::wstring Hash(const std::wstring& text);

// MurmurHash3 x86-32, seed 0xABC; lengths are taken as signed 32-bit numbers.
uint32_t Hash32(const char* data, unsigned long size);
uint32_t Hash32(const std::string& data);
uint32_t Hash32(const StringView& text);
uint32_t Hash32(const std::wstring& text);

// Word-wise sums modulo 2^64: independent of the order of the values combined.
MurmurHashValue HashCombineUnordered(MurmurHashValue a, MurmurHashValue b);

namespace detail {

// The reference algorithms with a free seed (the public functions use 0xABC).
MurmurHashValue MurmurHash3x64_128(const void* data, uint64_t size, uint64_t seed);
uint32_t MurmurHash3x86_32(const void* data, int32_t size, uint32_t seed);

}  // namespace detail
}  // namespace ovra
