#include "communication/async_http/content_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "base/text/exception.h"
#include "base/text/format.h"

namespace ovra::communication {
namespace {

std::string LowerAscii(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    // By hand: the process's locale must not change what a label means.
    for (wchar_t c : text) {
        const auto code = static_cast<unsigned long>(c);
        const char byte = code > 127 ? '?' : static_cast<char>(code);
        out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte);
    }
    return out;
}

std::wstring_view TrimBlanks(std::wstring_view text) {
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") + 1 - first);
}

// Registered codings this client has no decoder for.
bool IsUndecodableCoding(const std::string& label) {
    static const char* const kLabels[] = {"compress", "x-compress", "zstd",         "aes128gcm",
                                          "exi",      "dcb",        "pack200-gzip", "dcz"};
    return std::any_of(std::begin(kLabels), std::end(kLabels),
                       [&](const char* known) { return label == known; });
}

[[noreturn]] void ThrowDamaged(ContentCoding coding, const std::wstring& detail) {
    throw Exception(-1, Format(L"Bad transfer: the body's %1% data is damaged (%2%)",
                               ContentCodingName(coding), detail));
}

std::wstring FromAscii(const char* text) {
    std::wstring out;
    for (; text && *text; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}

}  // namespace

const wchar_t* ContentCodingName(ContentCoding coding) {
    switch (coding) {
        case ContentCoding::Gzip:
            return L"gzip";
        case ContentCoding::Deflate:
            return L"deflate";
        default:
            return L"br";
    }
}

ContentDecodingPlan PlanContentDecoding(StringView contentEncoding) {
    const std::wstring_view header(contentEncoding.data(), contentEncoding.size());
    std::vector<std::wstring_view> labels;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = header.find(L',', from);
        labels.push_back(
            TrimBlanks(header.substr(from, comma == header.npos ? header.npos : comma - from)));
        if (comma == header.npos) break;
        from = comma + 1;
    }
    ContentDecodingPlan plan;
    // The last coding named was applied last: it is undone first.
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
        const std::string label = LowerAscii(*it);
        if (label.empty() || label == "identity") continue;
        if (label == "gzip" || label == "x-gzip") {
            plan.codings.push_back(ContentCoding::Gzip);
        } else if (label == "deflate") {
            plan.codings.push_back(ContentCoding::Deflate);
        } else if (label == "br") {
            plan.codings.push_back(ContentCoding::Brotli);
        } else if (IsUndecodableCoding(label)) {
            plan.undecodable = std::wstring(*it);
            break;
        } else {
            plan.unknown = std::wstring(*it);
            break;
        }
    }
    return plan;
}

// One coding's decoder: knows whether its stream ended and what came after the end. It makes
// its output into a buffer of its own, kMaxPiece bytes at a time, and hands each piece on
// before it makes the next.
class ContentDecoder::Stage {
public:
    explicit Stage(ContentCoding coding)
        : coding_(coding), piece_(std::make_unique<char[]>(kMaxPiece)) {}
    virtual ~Stage() = default;

    // Returns how many of the bytes it took; `stopped` tells whether the sink stopped it.
    std::size_t Feed(const char* data, std::size_t size, const Sink& sink, bool& stopped) {
        stopped = false;
        if (ended_ && !MayContinue()) {
            stray_ += size;
            return size;
        }
        const std::size_t taken = Decode(data, size, sink, stopped);
        received_ += taken;
        return taken;
    }

    std::optional<ContentDecodingFailure> End() const {
        if (!ended_) {
            return ContentDecodingFailure{
                HttpStatus::PartialFile,
                Format(L"Cut transfer: the body's %1% stream did not reach its end (%2% bytes of "
                       L"it came)",
                       ContentCodingName(coding_), received_)};
        }
        if (stray_ != 0) {
            return ContentDecodingFailure{
                HttpStatus::TransportError,
                Format(L"Bad transfer: %1% stray bytes follow the end of the body's %2% stream",
                       stray_, ContentCodingName(coding_))};
        }
        return std::nullopt;
    }

protected:
    // As Feed, on a stream that has not ended yet. A stage that reaches the end counts what
    // follows it as stray and takes it.
    virtual std::size_t Decode(const char* data, std::size_t size, const Sink& sink,
                               bool& stopped) = 0;
    // Whether what follows the end of the stream may start another one, which Decode then
    // gets.
    virtual bool MayContinue() const { return false; }

    const ContentCoding coding_;
    const std::unique_ptr<char[]> piece_;
    bool ended_ = false;
    uint64_t stray_ = 0;
    uint64_t received_ = 0;
};

namespace {

// zlib counts in 32 bits: longer input goes in slices.
constexpr std::size_t kZlibSlice = std::size_t{1} << 30;

class ZlibStage final : public ContentDecoder::Stage {
public:
    explicit ZlibStage(ContentCoding coding) : Stage(coding) {}
    ~ZlibStage() override {
        if (initialised_) inflateEnd(&stream_);
    }

private:
    std::size_t Decode(const char* data, std::size_t size, const ContentDecoder::Sink& sink,
                       bool& stopped) override {
        if (initialised_) return Inflate(data, size, sink, stopped);
        if (coding_ != ContentCoding::Deflate) {
            Initialise(16 + MAX_WBITS);  // gzip
            return Inflate(data, size, sink, stopped);
        }
        // "deflate" comes as the zlib form or, from some servers, as raw deflate data: the
        // first two bytes tell which.
        if (size == 0) return 0;
        if (!held_ && size == 1) {
            held_ = static_cast<unsigned char>(data[0]);
            return 1;
        }
        const auto cmf = held_ ? *held_ : static_cast<unsigned char>(data[0]);
        const auto flg = static_cast<unsigned char>(held_ ? data[0] : data[1]);
        const bool zlibHeader = (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
        Initialise(zlibHeader ? MAX_WBITS : -MAX_WBITS);
        if (held_) {
            // The byte a first piece of one byte left: taken then, decoded now.
            const char first = static_cast<char>(*held_);
            held_.reset();
            Inflate(&first, 1, sink, stopped);
            if (stopped) return 0;
            if (ended_) {
                stray_ += size;
                return size;
            }
        }
        return Inflate(data, size, sink, stopped);
    }

    void Initialise(int bits) {
        if (inflateInit2(&stream_, bits) != Z_OK) ThrowDamaged(coding_, L"no memory for zlib");
        initialised_ = true;
    }

    // A gzip body may hold several members one after another, as gunzip reads it; bytes after
    // a member that start no other one are stray.
    bool MayContinue() const override {
        return coding_ == ContentCoding::Gzip && stray_ == (magicHeld_ ? 1u : 0u);
    }

    std::size_t Inflate(const char* data, std::size_t size, const ContentDecoder::Sink& sink,
                        bool& stopped) {
        std::size_t taken = 0;
        for (;;) {
            if (ended_) {
                taken += StartMember(data + taken, size - taken);
                if (ended_) return taken;
            }
            const auto slice = static_cast<uInt>(std::min(size - taken, kZlibSlice));
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + taken));
            stream_.avail_in = slice;
            stream_.next_out = reinterpret_cast<Bytef*>(piece_.get());
            stream_.avail_out = static_cast<uInt>(ContentDecoder::kMaxPiece);
            const int result = inflate(&stream_, Z_NO_FLUSH);
            taken += slice - stream_.avail_in;
            const std::size_t made = ContentDecoder::kMaxPiece - stream_.avail_out;
            if (result == Z_STREAM_END) {
                ended_ = true;
                if (coding_ != ContentCoding::Gzip) {
                    stray_ += size - taken;
                    taken = size;
                }
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                ThrowDamaged(coding_, stream_.msg ? FromAscii(stream_.msg)
                                                  : L"zlib error " + std::to_wstring(result));
            }
            if (made != 0 && !sink(piece_.get(), made)) {
                stopped = true;
                return taken;
            }
            // Room left over once all input is in: zlib waits for more. A full piece may
            // leave more output to come from what it took; input left after the end of a
            // member may start the next.
            if (taken == size && (ended_ || stream_.avail_out != 0)) return taken;
        }
    }

    // The bytes after the end of a gzip member: another member when they begin with its two
    // magic bytes, which goes on as the first did; else stray. Returns how many it took: all
    // of them unless another member starts. A lone first magic byte is held, and counted as
    // stray until the next byte tells.
    std::size_t StartMember(const char* data, std::size_t size) {
        if (size == 0) return 0;
        const auto byte = [data](std::size_t at) { return static_cast<unsigned char>(data[at]); };
        if (!magicHeld_) {
            if (byte(0) != kMagic[0] || (size > 1 && byte(1) != kMagic[1])) return Stray(size);
            if (size == 1) {
                magicHeld_ = true;
                return Stray(1);
            }
        } else if (byte(0) != kMagic[1]) {
            magicHeld_ = false;
            return Stray(size);
        }
        if (inflateReset(&stream_) != Z_OK) ThrowDamaged(coding_, L"zlib could not start over");
        ended_ = false;
        if (magicHeld_) {
            // The held byte goes first; a gzip header gives no output.
            magicHeld_ = false;
            stray_ = 0;
            Bytef first = kMagic[0];
            stream_.next_in = &first;
            stream_.avail_in = 1;
            stream_.next_out = reinterpret_cast<Bytef*>(piece_.get());
            stream_.avail_out = static_cast<uInt>(ContentDecoder::kMaxPiece);
            if (inflate(&stream_, Z_NO_FLUSH) != Z_OK) ThrowDamaged(coding_, L"zlib refused");
        }
        return 0;
    }

    std::size_t Stray(std::size_t size) {
        stray_ += size;
        return size;
    }

    static constexpr unsigned char kMagic[2] = {0x1f, 0x8b};

    z_stream stream_{};
    bool initialised_ = false;
    // The first byte of a "deflate" body that came alone.
    std::optional<unsigned char> held_;
    // After a gzip member: the first magic byte of what may be the next one came alone.
    bool magicHeld_ = false;
};

class BrotliStage final : public ContentDecoder::Stage {
public:
    BrotliStage()
        : Stage(ContentCoding::Brotli),
          state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
        if (!state_) ThrowDamaged(coding_, L"no memory for the decoder");
    }
    ~BrotliStage() override { BrotliDecoderDestroyInstance(state_); }

private:
    std::size_t Decode(const char* data, std::size_t size, const ContentDecoder::Sink& sink,
                       bool& stopped) override {
        auto next = reinterpret_cast<const uint8_t*>(data);
        std::size_t available = size;
        for (;;) {
            auto target = reinterpret_cast<uint8_t*>(piece_.get());
            std::size_t room = ContentDecoder::kMaxPiece;
            const BrotliDecoderResult result =
                BrotliDecoderDecompressStream(state_, &available, &next, &room, &target, nullptr);
            const std::size_t made = ContentDecoder::kMaxPiece - room;
            if (result == BROTLI_DECODER_RESULT_ERROR) {
                ThrowDamaged(
                    coding_,
                    FromAscii(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_))));
            }
            if (result == BROTLI_DECODER_RESULT_SUCCESS) {
                ended_ = true;
                stray_ += available;
                available = 0;
            }
            if (made != 0 && !sink(piece_.get(), made)) {
                stopped = true;
                return size - available;
            }
            if (ended_) return size;
            // Wanting more input, it may still hold output of what it took when the piece
            // came out full.
            if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT &&
                !BrotliDecoderHasMoreOutput(state_)) {
                return size - available;
            }
        }
    }

    BrotliDecoderState* state_;
};

}  // namespace

// What a stop left between a stage and the one before it.
struct ContentDecoder::Link {
    // The part of the previous stage's piece this stage had not taken.
    std::string held;
    std::size_t from = 0;
    // The stage was stopped by its sink: it may hold output of what it took.
    bool stopped = false;
};

ContentDecoder::ContentDecoder(const std::vector<ContentCoding>& codings) {
    for (ContentCoding coding : codings) {
        if (coding == ContentCoding::Brotli) {
            stages_.push_back(std::make_unique<BrotliStage>());
        } else {
            stages_.push_back(std::make_unique<ZlibStage>(coding));
        }
    }
    links_.resize(stages_.size());
}

ContentDecoder::~ContentDecoder() = default;

std::size_t ContentDecoder::Decode(const char* data, std::size_t size, const Sink& sink) {
    if (stages_.empty()) {
        stopped_ = false;
        for (std::size_t at = 0; at < size;) {
            const std::size_t piece = std::min(size - at, kMaxPiece);
            at += piece;
            if (!sink(data + at - piece, piece)) {
                stopped_ = true;
                return at;
            }
        }
        return size;
    }
    if (size == 0 && !stopped_) return 0;
    stopped_ = false;
    if (!Resume(sink)) {
        stopped_ = true;
        return 0;
    }
    const std::size_t taken = Feed(0, data, size, sink);
    stopped_ = links_[0].stopped;
    return taken;
}

void ContentDecoder::Decode(const char* data, std::size_t size, std::string& out) {
    Decode(data, size, [&out](const char* piece, std::size_t count) {
        out.append(piece, count);
        return true;
    });
}

std::size_t ContentDecoder::Feed(std::size_t index, const char* data, std::size_t size,
                                 const Sink& sink) {
    Stage& stage = *stages_[index];
    bool stopped = false;
    std::size_t taken = 0;
    if (index + 1 == stages_.size()) {
        taken = stage.Feed(data, size, sink, stopped);
    } else {
        // A coding applied over another hands each piece on to the next stage at once.
        taken = stage.Feed(
            data, size,
            [this, index, &sink](const char* piece, std::size_t count) {
                const std::size_t used = Feed(index + 1, piece, count, sink);
                Link& next = links_[index + 1];
                if (!next.stopped) return true;
                // The piece is in this stage's buffer, which its next output overwrites.
                next.held.assign(piece + used, count - used);
                next.from = 0;
                return false;
            },
            stopped);
    }
    links_[index].stopped = stopped;
    return taken;
}

bool ContentDecoder::Resume(const Sink& sink) {
    // What is nearest the sink was made first.
    for (std::size_t index = stages_.size(); index-- > 1;) {
        Link& link = links_[index];
        if (!link.stopped) continue;
        link.from += Feed(index, link.held.data() + link.from, link.held.size() - link.from, sink);
        if (link.stopped) return false;
        link.held.clear();
        link.from = 0;
    }
    return true;
}

std::optional<ContentDecodingFailure> ContentDecoder::End() const {
    // The outermost coding first: a cut there leaves every inner one cut as well.
    for (const auto& stage : stages_) {
        if (auto failure = stage->End()) return failure;
    }
    return std::nullopt;
}

}  // namespace ovra::communication
