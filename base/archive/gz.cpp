/*
 * Packs and unpacks memory buffers through zlib's one-call functions and writes gzip files through
 * its gz functions. Most public overloads only adapt their argument types and end in
 * CompressBytes, DecompressBytes or CompressFile, so sizes, limits and errors are dealt with
 * there. The overloads that return a container wrap it in an allocator and let the same helpers
 * fill it. The Compress that writes to a raw pointer is the exception: it calls zlib itself and
 * relies on CompressMaxSize for its room.
 */
#include "base/archive/gz.h"

#include <zlib.h>

#include <cstdio>
#include <limits>

#include "base/text/encoding.h"
#include "base/text/error_log.h"

namespace ovra::gz {
namespace {

// zlib's gzwrite takes an unsigned count and refuses more than INT_MAX bytes at once.
constexpr std::size_t kLargestGzWrite = 1u << 30;

// Asks the target for the worst-case size, packs straight into it and then moves out.end back to
// the real length, so no second buffer is needed.
BinaryStringView CompressBytes(const Allocator<char>& out, const Bytef* in, uint64_t n,
                               CompressionLevel level) {
    detail::AllocatorRef hold(out);
    if (n == 0) {
        detail::WriteUninitialized(out, 0);
        return detail::WrittenText(out);
    }
    // compressBound covers data that does not shrink at all, so compress2 cannot fail for lack of
    // room. On return `length` holds the bytes really written.
    uLongf length = compressBound(static_cast<uLong>(n));
    char* target = detail::WriteUninitialized(out, length);
    const int result = compress2(reinterpret_cast<Bytef*>(target), &length, in,
                                 static_cast<uLong>(n), static_cast<int>(level));
    if (result != Z_OK) {
        // Takes back the requested room before throwing, so that bytes never filled in do not
        // count as written.
        out.end = out.start;
        detail::ThrowInternalErrorFormat(L"Compress failed with zlib code %1%", result);
    }
    out.end = out.start + length;
    return detail::WrittenText(out);
}

BinaryStringView DecompressBytes(const Allocator<char>& out, const Bytef* in, uint64_t n) {
    detail::AllocatorRef hold(out);
    if (n == 0) {
        detail::WriteUninitialized(out, 0);
        return detail::WrittenText(out);
    }
    // The zlib format does not record the unpacked size, so it is guessed and doubled until the
    // data fits. An input of 1000 bytes that unpacks to 9000 is tried with 2000, 4000, 8000 and
    // 16000, each time from the start.
    uint64_t capacity = 2 * n;
    for (;;) {
        uLongf length = static_cast<uLongf>(capacity);
        char* target = detail::WriteUninitialized(out, capacity);
        const int result =
            uncompress(reinterpret_cast<Bytef*>(target), &length, in, static_cast<uLong>(n));
        if (result == Z_OK) {
            out.end = out.start + length;
            return detail::WrittenText(out);
        }
        // Only lack of room leads to another round. zlib reports an incomplete input as
        // Z_DATA_ERROR, so truncated data does not keep the loop doubling.
        if (result == Z_BUF_ERROR) {
            capacity *= 2;
            continue;
        }
        if (result == Z_MEM_ERROR) detail::ThrowInternalError(L"Not enough memory");
        if (result == Z_DATA_ERROR) detail::ThrowInternalError(L"The compressed data is damaged");
        // The loop has no other exit for the remaining codes, so this call must throw.
        detail::ThrowInternalError(L"Unknown error in Decompress");
    }
}

// The helper fills `result` through the allocator; the view it returns can be dropped because the
// container itself holds the bytes.
template <class Container, class Source>
Container CompressInto(const Source* data, uint64_t n, CompressionLevel level) {
    Container result;
    CompressBytes(StlContainerAllocator<Container>(result), reinterpret_cast<const Bytef*>(data), n,
                  level);
    return result;
}

template <class Container, class Source>
Container DecompressInto(const Source* data, uint64_t n) {
    Container result;
    DecompressBytes(StlContainerAllocator<Container>(result), reinterpret_cast<const Bytef*>(data),
                    n);
    return result;
}

// Serves error messages only; gzopen gets the bytes of the path unchanged. Replacing undecodable
// bytes with U+FFFD keeps a path that is not UTF-8 from hiding the real error.
std::wstring PathText(const std::string& path) {
    return DecodeString(path.data(), path.size(), Encoding::UTF8,
                        ovra::detail::BaseReplacePolicy<wchar_t>(L'\uFFFD'));
}

void CompressFile(const std::string& path, const char* data, uint64_t n, CompressionLevel level) {
    gzFile file = gzopen(path.c_str(), "wb");
    if (!file) detail::ThrowInternalErrorFormat(L"gzopen of \"%1%\" failed.", PathText(path));
    // A half-written file must not pass for a complete one.
    const auto fail = [&](const wchar_t* format) {
        // Closing comes first: gzclose may still write buffered data, and some platforms do not
        // remove a file that is open.
        gzclose(file);
        std::remove(path.c_str());
        detail::ThrowInternalErrorFormat(format, PathText(path));
    };
    if (gzsetparams(file, static_cast<int>(level), Z_DEFAULT_STRATEGY) != Z_OK) {
        fail(L"gzsetparams of \"%1%\" failed.");
    }
    for (uint64_t done = 0; done < n;) {
        // A part fits in an int, so it can be compared with gzwrite's result, which differs from
        // it on an error. 2.5 GiB go out as 1, 1 and 0.5 GiB. With n = 0 the loop is skipped, but
        // the file is still created and closed.
        const unsigned part = static_cast<unsigned>(std::min<uint64_t>(n - done, kLargestGzWrite));
        if (gzwrite(file, data + done, part) != static_cast<int>(part)) {
            fail(L"gzwrite of \"%1%\" failed.");
        }
        done += part;
    }
    // gzclose writes the remaining packed data and the trailer, so a full disk may show only here.
    // `fail` cannot be used, as it would close the handle a second time.
    if (gzclose(file) != Z_OK) {
        std::remove(path.c_str());
        detail::ThrowInternalErrorFormat(L"gzclose of \"%1%\" failed.", PathText(path));
    }
}

}  // namespace

// For n = 1000000 this is 1000000 + 244 + 61 + 0 + 13 = 1000318. Compress below passes the result
// to zlib as the capacity of the caller's buffer, so a change here also changes how much may be
// written there.
unsigned long CompressMaxSize(unsigned long n) {
    return n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
}

// The size of `out` cannot be checked here; zlib is simply told that CompressMaxSize(n) bytes are
// available. An empty input is not treated apart, unlike in CompressBytes.
unsigned long Compress(char* out, const char* in, unsigned long n) {
    uLongf length = CompressMaxSize(n);
    const int result = compress2(reinterpret_cast<Bytef*>(out), &length,
                                 reinterpret_cast<const Bytef*>(in), n, Z_BEST_COMPRESSION);
    if (result != Z_OK)
        detail::ThrowInternalErrorFormat(L"Compress failed with zlib code %1%", result);
    return length;
}

BinaryStringView Compress(const Allocator<char>& out, const ArrayView<unsigned char>& in,
                          CompressionLevel level) {
    return CompressBytes(out, in.data(), in.size(), level);
}

BinaryStringView Compress(const Allocator<char>& out, const ArrayView<char>& in,
                          CompressionLevel level) {
    return CompressBytes(out, reinterpret_cast<const Bytef*>(in.data()), in.size(), level);
}

// Works with data() and size(), so zero bytes inside the string are packed like any others.
std::string Compress(const std::string& in, CompressionLevel level) {
    return CompressInto<std::string>(in.data(), in.size(), level);
}

std::vector<unsigned char> Compress(const std::vector<unsigned char>& in, CompressionLevel level) {
    return CompressInto<std::vector<unsigned char>>(in.data(), in.size(), level);
}

std::vector<unsigned char> Compress(const unsigned char* data, unsigned long n,
                                    CompressionLevel level) {
    return CompressInto<std::vector<unsigned char>>(data, n, level);
}

BinaryStringView Decompress(const Allocator<char>& out, const ArrayView<unsigned char>& in) {
    return DecompressBytes(out, in.data(), in.size());
}

BinaryStringView Decompress(const Allocator<char>& out, const ArrayView<char>& in) {
    return DecompressBytes(out, reinterpret_cast<const Bytef*>(in.data()), in.size());
}

std::string Decompress(const std::string& in) {
    return DecompressInto<std::string>(in.data(), in.size());
}

std::vector<unsigned char> Decompress(const std::vector<unsigned char>& in) {
    return DecompressInto<std::vector<unsigned char>>(in.data(), in.size());
}

std::vector<unsigned char> Decompress(const unsigned char* data, unsigned long n) {
    return DecompressInto<std::vector<unsigned char>>(data, n);
}

void CompressToFile(const std::string& path, const ArrayView<unsigned char>& data,
                    CompressionLevel level) {
    CompressFile(path, reinterpret_cast<const char*>(data.data()), data.size(), level);
}

void CompressToFile(const std::string& path, const ArrayView<char>& data, CompressionLevel level) {
    CompressFile(path, data.data(), data.size(), level);
}

void CompressToFile(const std::string& path, const std::string& data, CompressionLevel level) {
    CompressFile(path, data.data(), data.size(), level);
}

void CompressToFile(const std::string& path, const unsigned char* data, unsigned long n,
                    CompressionLevel level) {
    CompressFile(path, reinterpret_cast<const char*>(data), n, level);
}

}  // namespace ovra::gz
