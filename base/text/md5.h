// MD5 digests (RFC 1321) of bytes, text and streams, as raw bytes or as 32 lower-case
// hexadecimal digits. For fingerprints and masking, not for security.
//
//   void Digest(ovra::BinaryStringView part1, ovra::BinaryStringView part2) {
//       std::string hex = ovra::md5(std::string("abc"));   // "900150983cd24fb0d6963f7d28e17f72"
//       ovra::MD5Engine engine;
//       engine.Feed(part1); engine.Feed(part2);
//       ovra::MD5HashValue digest = engine.FinalizeAsValue();
//   }
//
// Wide text is hashed as its UTF-8 bytes.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "base/text/allocator.h"
#include "base/text/hash_value.h"
#include "base/text/string_view.h"

namespace ovra {

class MD5Engine {
public:
    MD5Engine();
    void Feed(BinaryStringView data);
    // Pads, returns the digest and starts afresh, so the engine can be reused.
    MD5HashValue FinalizeAsValue();

private:
    void Reset();
    void Transform(const unsigned char block[64]);

    uint32_t state_[4];
    uint32_t count_[2];  // message length in bits, low word first (modulo 2^64)
    unsigned char buffer_[64];
};

// The raw 16-byte digest.
void md5(char (&digest)[16], const char* data, unsigned long size);
// 32 lower-case hexadecimal digits and a NUL at `out` (33 bytes).
void md5(const char* data, unsigned long size, char* out);
std::string md5(const char* data, unsigned long size);
std::string md5(const std::string& data);
// The digest of the stream's remaining bytes, read 64 at a time until a read fails; a stream
// already in a failed state gives the digest of empty input.
std::wstring md5(std::istream& in);
// 32 digits written at out.start; the view of them. The text forms hash the UTF-8 bytes of
// the text and throw ovra::EncodeException (the target unchanged) for characters without a
// UTF-8 form.
StringView md5(const Allocator<wchar_t>& out, const StringView& text);
BinaryStringView md5(const Allocator<char>& out, const StringView& text);
StringView md5(const Allocator<wchar_t>& out, const BinaryStringView& data);
BinaryStringView md5(const Allocator<char>& out, const BinaryStringView& data);

}  // namespace ovra
