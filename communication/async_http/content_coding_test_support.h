// Bodies for the decoder's tests and benchmarks: bytes as a package holds them; zlib's forms
// (gzip, zlib, raw deflate) and br of any bytes; and bodies of zero bytes that decode to
// thousands of times their size, as a server that means harm sends them. Failures of the
// encoders throw std::runtime_error.
//
//   const std::string body = ovra::communication::async_http::test::BrotliZeros(64);  // 1 GiB
#pragma once

#include <brotli/encode.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace ovra::communication::async_http::test {

// Bytes as a package holds them: stretches that do not compress (its payload) between
// stretches of text (its file list, scripts, documentation); the same for the same size.
inline std::string PackageLike(std::size_t size) {
    std::string bytes;
    bytes.reserve(size + 8192);
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (std::size_t block = 0; bytes.size() < size; ++block) {
        if (block % 3 == 0) {
            for (int i = 0; i < 4096; ++i) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                bytes.push_back(static_cast<char>(state >> 56));
            }
        } else {
            for (int line = 0; line < 64; ++line) {
                bytes += "/usr/share/doc/package-" + std::to_string(block) + "/file-" +
                         std::to_string(line) + ".txt\n";
            }
        }
    }
    bytes.resize(size);
    return bytes;
}

// The zlib encoder at level 6 with the given window bits: 15 the zlib form, -15 raw deflate,
// 31 gzip. At most 4 GiB.
inline std::string Deflated(const std::string& plain, int bits) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out(deflateBound(&stream, plain.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

// The brotli encoder at quality 5 with its default window.
inline std::string BrotliEncoded(const std::string& plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                               reinterpret_cast<const uint8_t*>(plain.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli encoder failed");
    }
    out.resize(size);
    return out;
}

// The zero bytes of a block of the bodies below.
constexpr std::size_t kZeroBlock = std::size_t{1} << 24;

// `blocks` blocks of zero bytes in br, about 14 bytes each. Each block is a flushed
// meta-block; from the second on they come out the same, so only three are encoded.
inline std::string BrotliZeros(std::size_t blocks) {
    const std::string zeros(kZeroBlock, '\0');
    BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 5);
    BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, 24);
    auto encode = [&](const std::string& input, BrotliEncoderOperation operation) {
        std::string out;
        std::size_t available = input.size();
        auto next = reinterpret_cast<const uint8_t*>(input.data());
        for (;;) {
            uint8_t buffer[4096];
            std::size_t room = sizeof buffer;
            uint8_t* target = buffer;
            if (!BrotliEncoderCompressStream(state, operation, &available, &next, &room, &target,
                                             nullptr)) {
                throw std::runtime_error("brotli encoder failed");
            }
            out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - room);
            if (available == 0 && !BrotliEncoderHasMoreOutput(state)) return out;
        }
    };
    const std::string first = encode(zeros, BROTLI_OPERATION_FLUSH);
    const std::string second = encode(zeros, BROTLI_OPERATION_FLUSH);
    const std::string third = encode(zeros, BROTLI_OPERATION_FLUSH);
    const std::string end = encode(std::string(), BROTLI_OPERATION_FINISH);
    BrotliEncoderDestroyInstance(state);
    if (second != third) throw std::runtime_error("the encoder's blocks of zeros differ");
    std::string body = first;
    for (std::size_t i = 1; i < blocks; ++i) body += second;
    return body + end;
}

// `blocks` blocks of zero bytes in gzip, each a fully flushed deflate block (about 16 KB), so
// only one is encoded; `twice` encodes that in gzip again (about 3 KB for 64 blocks), as
// "Content-Encoding: gzip, gzip" labels it.
inline std::string GzipZeros(std::size_t blocks, bool twice) {
    const std::string zeros(kZeroBlock, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string block(deflateBound(&stream, zeros.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    deflate(&stream, Z_FULL_FLUSH);
    block.resize(block.size() - stream.avail_out);
    char last[64];
    stream.next_out = reinterpret_cast<Bytef*>(last);
    stream.avail_out = sizeof last;
    deflate(&stream, Z_FINISH);
    const std::string end(last, sizeof last - stream.avail_out);
    deflateEnd(&stream);

    const uLong blockCrc =
        crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    uLong crc = 0;
    std::string body("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    for (std::size_t i = 0; i < blocks; ++i) {
        body += block;
        crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(zeros.size()));
    }
    body += end;
    const uint64_t length = uint64_t{blocks} * kZeroBlock;
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
    return twice ? Deflated(body, 31) : body;
}

}  // namespace ovra::communication::async_http::test
