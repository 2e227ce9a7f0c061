// The content decoder on any body under one to three codings (gzip, deflate in either form,
// br): the verdict (damaged, cut, stray bytes after the end, whole) and the decoded bytes are
// the same whether the body comes whole or in pieces with the sink stopping the decoder now
// and then; every call of the sink gets 1 to kMaxPiece bytes, and none comes after a stop
// within the same call. Each run stops once 8 MiB are decoded, so that a small input that
// decodes to much is no finding of its own.
//
// The first byte picks the codings (how many in its two low bits, then two bits for each), the
// second the size of the pieces and how often the sink stops; the rest is the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/text/exception.h"
#include "communication/async_http/content_decoder.h"
#include "fuzz/fuzz_support.h"

namespace {

using ovra::communication::ContentCoding;
using ovra::communication::ContentDecoder;
using ovra::communication::ContentDecodingFailure;

constexpr std::size_t kOutputCap = 8 << 20;

struct Decoded {
    std::string output;
    // The output reached the cap: the run ended there, without a verdict.
    bool capped = false;
    bool damaged = false;
    std::optional<ContentDecodingFailure> failure;
};

// The body in pieces of `piece` bytes, the sink stopping the decoder at every `stopEvery`-th
// piece it gets (never with 0), what a stop left given again.
Decoded Decode(const std::vector<ContentCoding>& codings, const std::string& body,
               std::size_t piece, int stopEvery) {
    Decoded decoded;
    ContentDecoder decoder(codings);
    int pieces = 0;
    bool stopped = false;
    const ContentDecoder::Sink keep = [&](const char* data, std::size_t size) {
        OVRA_FUZZ_CHECK(!stopped);
        OVRA_FUZZ_CHECK(size >= 1 && size <= ContentDecoder::kMaxPiece);
        decoded.output.append(data, size);
        decoded.capped = decoded.output.size() > kOutputCap;
        stopped = decoded.capped || (stopEvery != 0 && ++pieces % stopEvery == 0);
        return !stopped;
    };
    try {
        for (std::size_t at = 0; at < body.size() || decoder.Stopped();) {
            stopped = false;
            const std::size_t size = std::min(piece, body.size() - at);
            const std::size_t taken = decoder.Decode(body.data() + at, size, keep);
            OVRA_FUZZ_CHECK(taken <= size);
            OVRA_FUZZ_CHECK(decoder.Stopped() == stopped);
            OVRA_FUZZ_CHECK(stopped || taken == size);
            if (decoded.capped) return decoded;
            at += taken;
        }
    } catch (const ovra::Exception&) {
        decoded.damaged = true;
        return decoded;
    }
    decoded.failure = decoder.End();
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::vector<ContentCoding> codings;
    const unsigned choice = data[0];
    for (unsigned i = 0, count = 1 + (choice & 3) % 3; i < count; ++i) {
        static const ContentCoding kCodings[] = {ContentCoding::Gzip, ContentCoding::Deflate,
                                                 ContentCoding::Brotli, ContentCoding::Gzip};
        codings.push_back(kCodings[(choice >> (2 + 2 * i)) & 3]);
    }
    static const std::size_t kPieces[] = {1, 2, 3, 7, 64, 1000, 16384, 1 << 30};
    static const int kStops[] = {0, 1, 2, 3, 5, 8, 13, 21};
    const std::size_t piece = kPieces[data[1] & 7];
    const int stopEvery = kStops[(data[1] >> 3) & 7];
    const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);

    const Decoded whole = Decode(codings, body, body.size() + 1, 0);
    const Decoded pieces = Decode(codings, body, piece, stopEvery);
    if (whole.capped || pieces.capped) {
        const std::size_t common = std::min(whole.output.size(), pieces.output.size());
        OVRA_FUZZ_CHECK(whole.output.compare(0, common, pieces.output, 0, common) == 0);
        return 0;
    }
    OVRA_FUZZ_CHECK(whole.damaged == pieces.damaged);
    if (whole.damaged) {
        // What came before the damage is the same; where it is found may differ by a piece.
        const std::size_t common = std::min(whole.output.size(), pieces.output.size());
        OVRA_FUZZ_CHECK(whole.output.compare(0, common, pieces.output, 0, common) == 0);
        return 0;
    }
    OVRA_FUZZ_CHECK(whole.output == pieces.output);
    OVRA_FUZZ_CHECK(whole.failure.has_value() == pieces.failure.has_value());
    if (whole.failure) {
        OVRA_FUZZ_CHECK(whole.failure->status == pieces.failure->status);
        OVRA_FUZZ_CHECK(whole.failure->text == pieces.failure->text);
    }
    return 0;
}
