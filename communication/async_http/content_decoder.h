// Undoing the content codings a response's "Content-Encoding" header names (gzip, deflate in
// its zlib or raw form, br), with zlib and the brotli decoder, for a transfer that decodes its
// body itself: unlike libcurl's decoders, this one tells whether every coded stream reached its
// end, so a cut body is never taken for a whole one.
//
//   void Take(const std::string& received) {
//       auto plan = ovra::communication::PlanContentDecoding(ovra::StringView(L"gzip"));
//       ovra::communication::ContentDecoder decoder(plan.codings);
//       std::string out;
//       decoder.Decode(received.data(), received.size(), out);   // throws on damaged data
//       if (auto failure = decoder.End()) { /* cut, or bytes after the end */ }
//   }
#pragma once

#include <cstddef>
#include <cstdint>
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

// Undoes a list of codings, in the order given, on a body that arrives in pieces.
class ContentDecoder {
public:
    explicit ContentDecoder(const std::vector<ContentCoding>& codings);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Appends what the next `size` bytes of the body decode to. Throws ovra::Exception
    // naming the coding when its data is damaged (or no memory is left for the decoder).
    void Decode(const char* data, std::size_t size, std::string& out);
    // After the body's last byte: nothing when every coded stream reached its end and no
    // byte followed it; else a cut transfer (PartialFile) or stray bytes after the end
    // (TransportError).
    std::optional<ContentDecodingFailure> End() const;

    class Stage;

private:
    std::vector<std::unique_ptr<Stage>> stages_;
};

}  // namespace ovra::communication
