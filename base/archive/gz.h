// zlib buffers and gzip files: Compress and Decompress handle whole buffers in the zlib
// format (RFC 1950: header, deflate data, Adler-32), not gzip; CompressToFile writes a gzip
// file (RFC 1952). The gzip stream filters are in gz_stream.h.
//
//   std::string text = "a line of the log\n";
//   std::string packed = ovra::gz::Compress(text, ovra::gz::CompressionLevel::BestSpeed);
//   std::string again = ovra::gz::Decompress(packed);
//
// Failures are internal errors: written to the error log and thrown as ovra::Exception
// (code -1).
#pragma once

#include <string>
#include <vector>

#include "base/archive/zip_basics.h"
#include "base/text/allocator.h"
#include "base/text/array_view.h"

namespace ovra::gz {

using CompressionLevel = detail::ZipCompressionLevel;

// zlib's bound for Compress of n bytes: n + n/2^12 + n/2^14 + n/2^25 + 13.
unsigned long CompressMaxSize(unsigned long n);

// Deflates n bytes into `out` (which holds CompressMaxSize(n) bytes) at level 9; returns the
// compressed length. An empty input gives a complete stream of nothing.
unsigned long Compress(char* out, const char* in, unsigned long n);

// The zlib form of the input, appended to the target (the writer contract of allocator.h);
// an empty input appends nothing. Throws when zlib refuses (an invalid level, no memory).
BinaryStringView Compress(const Allocator<char>& out, const ArrayView<unsigned char>& in,
                          CompressionLevel level);
BinaryStringView Compress(const Allocator<char>& out, const ArrayView<char>& in,
                          CompressionLevel level);
std::string Compress(const std::string& in, CompressionLevel level);
std::vector<unsigned char> Compress(const std::vector<unsigned char>& in, CompressionLevel level);
std::vector<unsigned char> Compress(const unsigned char* data, unsigned long n,
                                    CompressionLevel level);

// The inflated bytes of a zlib-form input, appended to the target; an empty input appends
// nothing. Throws "The compressed data is damaged" for damaged or truncated data, "Not
// enough memory" and "Unknown error in Decompress".
BinaryStringView Decompress(const Allocator<char>& out, const ArrayView<unsigned char>& in);
BinaryStringView Decompress(const Allocator<char>& out, const ArrayView<char>& in);
std::string Decompress(const std::string& in);
std::vector<unsigned char> Decompress(const std::vector<unsigned char>& in);
std::vector<unsigned char> Decompress(const unsigned char* data, unsigned long n);

// Writes the data as a gzip file at the path (bytes of the file-system encoding). Throws
// "gzopen of \"<path>\" failed." (and the same for gzsetparams, gzwrite, gzclose); a file
// that could not be written completely is removed. Data of 2 GiB or more is written in
// parts.
void CompressToFile(const std::string& path, const ArrayView<unsigned char>& data,
                    CompressionLevel level);
void CompressToFile(const std::string& path, const ArrayView<char>& data, CompressionLevel level);
void CompressToFile(const std::string& path, const std::string& data, CompressionLevel level);
void CompressToFile(const std::string& path, const unsigned char* data, unsigned long n,
                    CompressionLevel level);

}  // namespace ovra::gz
