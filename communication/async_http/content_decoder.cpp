#include "communication/async_http/content_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "base/text/exception.h"
#include "base/text/format.h"

namespace ovra::communication {
namespace {

// Output is produced in pieces of this size, so a piece that decodes to much takes its
// memory in steps.
constexpr std::size_t kOutputPiece = 65536;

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

// One coding's decoder: knows whether its stream ended and what came after the end.
class ContentDecoder::Stage {
public:
    explicit Stage(ContentCoding coding) : coding_(coding) {}
    virtual ~Stage() = default;

    void Feed(const char* data, std::size_t size, std::string& out) {
        if (ended_) {
            stray_ += size;
            return;
        }
        received_ += size;
        Decode(data, size, out);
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
    virtual void Decode(const char* data, std::size_t size, std::string& out) = 0;

    const ContentCoding coding_;
    bool ended_ = false;
    uint64_t stray_ = 0;
    uint64_t received_ = 0;
};

namespace {

class ZlibStage final : public ContentDecoder::Stage {
public:
    explicit ZlibStage(ContentCoding coding) : Stage(coding) {}
    ~ZlibStage() override {
        if (initialised_) inflateEnd(&stream_);
    }

private:
    void Decode(const char* data, std::size_t size, std::string& out) override {
        if (!initialised_) {
            // "deflate" comes as the zlib form or, from some servers, as raw deflate data:
            // the first two bytes tell which.
            held_.append(data, size);
            if (coding_ == ContentCoding::Deflate && held_.size() < 2) return;
            Initialise();
            const std::string first = std::move(held_);
            held_.clear();
            Inflate(first.data(), first.size(), out);
            return;
        }
        Inflate(data, size, out);
    }

    void Initialise() {
        int bits = 16 + MAX_WBITS;  // gzip
        if (coding_ == ContentCoding::Deflate) {
            const auto cmf = static_cast<unsigned char>(held_[0]);
            const auto flg = static_cast<unsigned char>(held_[1]);
            const bool zlibHeader =
                (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
            bits = zlibHeader ? MAX_WBITS : -MAX_WBITS;
        }
        if (inflateInit2(&stream_, bits) != Z_OK) ThrowDamaged(coding_, L"no memory for zlib");
        initialised_ = true;
    }

    void Inflate(const char* data, std::size_t size, std::string& out) {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_.avail_in = static_cast<uInt>(size);
        for (;;) {
            const std::size_t before = out.size();
            out.resize(before + kOutputPiece);
            stream_.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            stream_.avail_out = static_cast<uInt>(kOutputPiece);
            const int result = inflate(&stream_, Z_NO_FLUSH);
            out.resize(before + kOutputPiece - stream_.avail_out);
            if (result == Z_STREAM_END) {
                ended_ = true;
                stray_ += stream_.avail_in;
                return;
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                ThrowDamaged(coding_, stream_.msg ? FromAscii(stream_.msg)
                                                  : L"zlib error " + std::to_wstring(result));
            }
            // All input taken and room left over: zlib waits for more.
            if (stream_.avail_in == 0 && stream_.avail_out != 0) return;
        }
    }

    z_stream stream_{};
    bool initialised_ = false;
    std::string held_;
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
    void Decode(const char* data, std::size_t size, std::string& out) override {
        auto next = reinterpret_cast<const uint8_t*>(data);
        std::size_t available = size;
        for (;;) {
            const std::size_t before = out.size();
            out.resize(before + kOutputPiece);
            auto target = reinterpret_cast<uint8_t*>(out.data() + before);
            std::size_t room = kOutputPiece;
            const BrotliDecoderResult result =
                BrotliDecoderDecompressStream(state_, &available, &next, &room, &target, nullptr);
            out.resize(before + kOutputPiece - room);
            switch (result) {
                case BROTLI_DECODER_RESULT_SUCCESS:
                    ended_ = true;
                    stray_ += available;
                    return;
                case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                    continue;
                case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                    return;
                default:
                    ThrowDamaged(
                        coding_,
                        FromAscii(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_))));
            }
        }
    }

    BrotliDecoderState* state_;
};

}  // namespace

ContentDecoder::ContentDecoder(const std::vector<ContentCoding>& codings) {
    for (ContentCoding coding : codings) {
        if (coding == ContentCoding::Brotli) {
            stages_.push_back(std::make_unique<BrotliStage>());
        } else {
            stages_.push_back(std::make_unique<ZlibStage>(coding));
        }
    }
}

ContentDecoder::~ContentDecoder() = default;

void ContentDecoder::Decode(const char* data, std::size_t size, std::string& out) {
    const char* in = data;
    std::size_t count = size;
    // A coding applied over another hands its output to the next stage through one of two
    // buffers, used in turn.
    std::string buffers[2];
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        const bool last = i + 1 == stages_.size();
        std::string& target = last ? out : buffers[i % 2];
        if (!last) target.clear();
        stages_[i]->Feed(in, count, target);
        in = target.data();
        count = target.size();
    }
    if (stages_.empty()) out.append(data, size);
}

std::optional<ContentDecodingFailure> ContentDecoder::End() const {
    // The outermost coding first: a cut there leaves every inner one cut as well.
    for (const auto& stage : stages_) {
        if (auto failure = stage->End()) return failure;
    }
    return std::nullopt;
}

}  // namespace ovra::communication
