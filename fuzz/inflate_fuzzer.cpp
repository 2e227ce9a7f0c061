// The compressed forms on any bytes, each decoder stopped past 16 MiB of output so that a
// small input that expands without end is no finding of its own: zlib buffers, gzip data
// read through the decompressing stream, and raw Deflate64. Each fails only with the
// library's errors or its failed stream state; what zlib and gzip decode compresses and
// decodes again to the same bytes; Deflate64 decodes the same whether its input comes whole
// or in small pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/archive/deflate64.h"
#include "base/archive/gz.h"
#include "base/archive/gz_stream.h"
#include "base/text/allocator.h"
#include "base/text/exception.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

constexpr std::size_t kOutputCap = 16 << 20;

void CheckZlib(const std::string& input, gz::CompressionLevel level) {
    // A fixed target: a larger output is refused with the library's own error.
    static std::vector<char> target(kOutputCap);
    StaticAllocator<char> out(target.data(), target.size());
    std::string decoded;
    try {
        const BinaryStringView view =
            gz::Decompress(out, ArrayView<char>(input.data(), input.size()));
        decoded.assign(view.data(), view.size());
    } catch (const Exception&) {
        return;
    }
    const std::string packed = gz::Compress(decoded, level);
    OVRA_FUZZ_CHECK(gz::Decompress(packed) == decoded);
}

// The gzip data decoded through the input stream, at most kOutputCap bytes; false when the
// stream failed before its end or the output reached the cap.
bool Gunzip(const std::string& input, std::string& decoded) {
    std::istringstream source(input);
    gz::CompressionManager<gz::StreamDirection::Input, gz::CompressionDirection::Decompress> gunzip(
        source, {});
    std::istream& stream = gunzip.Data();
    char block[16384];
    while (decoded.size() <= kOutputCap) {
        stream.read(block, sizeof block);
        decoded.append(block, static_cast<std::size_t>(stream.gcount()));
        if (stream.eof()) return !stream.bad() && decoded.size() <= kOutputCap;
        if (stream.fail()) return false;
    }
    return false;
}

void CheckGzip(const std::string& input, int level) {
    std::string decoded;
    if (!Gunzip(input, decoded)) return;
    std::ostringstream packed;
    {
        gz::CompressionManager<gz::StreamDirection::Output, gz::CompressionDirection::Compress>
            gzip(packed, gz::CompressionOptions<gz::CompressionDirection::Compress>{level});
        gzip.Data() << decoded;
        OVRA_FUZZ_CHECK(gzip.Data().good());
    }
    std::string again;
    OVRA_FUZZ_CHECK(Gunzip(packed.str(), again));
    OVRA_FUZZ_CHECK(again == decoded);
}

struct Inflated {
    detail::Inflate64Result result;
    std::string output;
};

// The input handed over `piece` bytes at a time.
Inflated Inflate64(const std::string& input, std::size_t piece) {
    std::size_t offset = 0;
    Inflated inflated{detail::Inflate64Result::Done, {}};
    inflated.result = detail::InflateDeflate64(
        [&](unsigned char* buffer, std::size_t size) -> std::ptrdiff_t {
            const std::size_t count = std::min({size, piece, input.size() - offset});
            std::copy_n(input.data() + offset, count, buffer);
            offset += count;
            return static_cast<std::ptrdiff_t>(count);
        },
        [&](const unsigned char* data, std::size_t size) {
            OVRA_FUZZ_CHECK(size <= 65536);
            inflated.output.append(reinterpret_cast<const char*>(data), size);
            return inflated.output.size() <= kOutputCap;
        });
    return inflated;
}

void CheckDeflate64(const std::string& input, std::size_t piece) {
    const Inflated whole = Inflate64(input, input.size() + 1);
    OVRA_FUZZ_CHECK(whole.result != detail::Inflate64Result::InputError);
    if (whole.result == detail::Inflate64Result::OutputStopped) {
        OVRA_FUZZ_CHECK(whole.output.size() > kOutputCap);
        return;
    }
    const Inflated pieces = Inflate64(input, piece);
    OVRA_FUZZ_CHECK(pieces.result == whole.result);
    OVRA_FUZZ_CHECK(pieces.output == whole.output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The length picks the compression level and the input pieces: any byte of the input
    // stays part of the compressed data.
    CheckZlib(input, static_cast<gz::CompressionLevel>(static_cast<int>(size % 11) - 1));
    CheckGzip(input, static_cast<int>(size % 3));
    CheckDeflate64(input, 1 + size % 13);
    return 0;
}
