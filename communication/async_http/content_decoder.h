// Undoing the content codings a response's "Content-Encoding" header names (gzip, deflate in
// its zlib or raw form, br), with zlib and the brotli decoder, for a transfer that decodes its
// body itself: unlike libcurl's decoders, this one tells whether every coded stream reached its
// end, so a cut body is never taken for a whole one.
//
//   void Take(const std::string& received, std::ostream& file) {
//       auto plan = ovra::communication::PlanContentDecoding(ovra::StringView(L"gzip"));
//       ovra::communication::ContentDecoder decoder(plan.codings);
//       // Throws on damaged data; the sink gets at most ContentDecoder::kMaxPiece bytes a call.
//       decoder.Decode(received.data(), received.size(), [&](const char* piece, std::size_t n) {
//           file.write(piece, static_cast<std::streamsize>(n));
//           return true;   // false stops the decoder here; the next call goes on from there
//       });
//       if (auto failure = decoder.End()) { /* cut, or bytes after the end */ }
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/http/http_status.h"
#include "base/text/string_view.h"

namespace ovra::communication {

enum class ContentCoding { Gzip, Deflate, Brotli };

// What decoding a body takes, read from its "Content-Encoding" value.
struct ContentDecodingPlan {
    // The codings to undo, the last one applied (the last named) first. "identity" is none.
    std::vector<ContentCoding> codings;
    // The first label, from the last named on, that names no coding this client knows
    // ("binary", "utf-8", "aws-chunked"); empty when there is none. The body is kept as it
    // is from that coding on, as a browser keeps it.
    std::wstring unknown;
    // A registered coding this client cannot undo ("compress", "zstd"); empty when there is
    // none. Such a body cannot be read.
    std::wstring undecodable;
};

// Labels are matched without regard to case; blanks around them are dropped.
ContentDecodingPlan PlanContentDecoding(StringView contentEncoding);

// The coding's name as logs and error texts show it.
const wchar_t* ContentCodingName(ContentCoding coding);

// Why a decoded body is not whole: the transfer's status and a text naming the cause.
struct ContentDecodingFailure {
    HttpStatus status;
    std::wstring text;
};

// Undoes a list of codings, in the order given, on a body that arrives in pieces. What it
// holds does not grow with what the body decodes to: a few buffers of kMaxPiece bytes and
// the decoders' own windows (up to 16 MiB for br). A gzip stream may hold several members one
// after another, as gunzip reads them: each is decoded, and the stream ends with the last.
class ContentDecoder {
public:
    // The most bytes one call of a sink gets.
    static constexpr std::size_t kMaxPiece = 65536;
    // Takes the next piece of the decoded body (1 to kMaxPiece bytes, valid during the call);
    // false stops the decoder after it.
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    explicit ContentDecoder(const std::vector<ContentCoding>& codings);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Hands what the next `size` bytes of the body decode to, in order and as it is made, to
    // `sink`. Returns how many of the bytes it took: all, unless the sink stopped it. After a
    // stop the caller gives the bytes not taken again (more may follow them, and a call
    // with none is fine): what was decoded but not handed out yet comes first. Throws
    // ovra::Exception naming the coding when its data is damaged (or no memory is left for
    // the decoder); what the sink throws goes through, leaving the decoder unusable.
    std::size_t Decode(const char* data, std::size_t size, const Sink& sink);
    // Appends what the next `size` bytes of the body decode to, all of it, however much that
    // is. Throws as the other Decode.
    void Decode(const char* data, std::size_t size, std::string& out);
    // Whether the last call was stopped by its sink: the next call, with or without bytes,
    // goes on from there.
    bool Stopped() const { return stopped_; }
    // After the body's last byte: nothing when every coded stream reached its end and no
    // byte followed it; else a cut transfer (PartialFile) or stray bytes after the end
    // (TransportError).
    std::optional<ContentDecodingFailure> End() const;

    class Stage;

private:
    struct Link;
    // Feeds stage `index` and hands its output on, through the stages after it, to `sink`.
    std::size_t Feed(std::size_t index, const char* data, std::size_t size, const Sink& sink);
    // The stages after the first, nearest the sink first, finish the input a stop left them.
    bool Resume(const Sink& sink);

    std::vector<std::unique_ptr<Stage>> stages_;
    // For each stage after the first: what a stop left of its input.
    std::vector<Link> links_;
    bool stopped_ = false;
};

}  // namespace ovra::communication
