// What the fuzz targets share: the input split into parts, text views of the bytes, and the
// check that ends the run with a message when a property does not hold.
//
//   const auto parts = ovra::fuzz::Split(data, size, 2);   // "format\0source"
//   OVRA_FUZZ_CHECK(copy == original);
//
// Linking this file also quiets the library for the run: log records go nowhere and the
// application-data folder is a private temporary one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovra::fuzz {

// The input cut at its first `count - 1` NUL bytes: always `count` parts, the missing ones
// empty.
std::vector<std::string> Split(const uint8_t* data, std::size_t size, std::size_t count);

// The bytes as UTF-8 text; a byte that does not decode becomes U+FFFD.
std::wstring Wide(const std::string& bytes);

// The bytes as wide characters, four at a time (any 32-bit value, surrogates and values
// beyond U+10FFFF included); a tail shorter than four is dropped.
std::wstring RawWide(const std::string& bytes);

// A header line of a text: the part before its first ':' and the part after it, as they are.
struct HeaderLine {
    std::wstring name;
    std::wstring value;
};

// The text's lines (ended by LF or by the end) that hold a ':', cut at the first one; lines
// without a ':' are left out.
std::vector<HeaderLine> HeaderLines(const std::wstring& text);

// A private folder for targets that need files, made on the first call.
const std::string& TemporaryFolder();

[[noreturn]] void Fail(const char* condition, const char* file, int line);

}  // namespace ovra::fuzz

#define OVRA_FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::ovra::fuzz::Fail(#condition, __FILE__, __LINE__))
