// DecodingBodyWriter: what a transfer whose body has codings to undo puts between libcurl and
// its body writer. It undoes the codings the response names, keeps a body
// in a coding no one knows as it came (with a WARNING naming the label), refuses one in a
// coding it cannot undo, and after the last byte says whether the decoded body is whole. The
// writer gets the decoded body in pieces of at most ContentDecoder::kMaxPiece bytes as they
// are made, so a body that decodes to far more than came costs no more memory than any other.
//
//   int Deliver(ovra::communication::ITransferBodyWriter& writer, const char* data,
//               std::size_t size) {
//       auto decoding = ovra::communication::DecodingBodyWriter::For(ovra::StringView(L"gzip"));
//       const int result = decoding->Write(writer, data, size);   // as writer.Write
//       if (auto failure = decoding->End()) { /* the transfer's status and text */ }
//       return result;
//   }
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/text/string_view.h"
#include "communication/async_http/content_decoder.h"
#include "communication/async_http/transfer_body_writer.h"

namespace ovra::communication {

class DecodingBodyWriter {
public:
    // The writer for a response with this "Content-Encoding" value (every such header's,
    // joined by ","), or null when the body is to be kept as it came: no coding, or the
    // last one named unknown (logged as a WARNING naming it). The codings of its
    // "Transfer-Encoding" value (joined likewise) are undone before those: all but
    // "chunked", which libcurl undoes; one this client does not know, which no transfer
    // keeps, is refused as one it cannot undo.
    static std::unique_ptr<DecodingBodyWriter> For(StringView contentEncoding,
                                                   StringView transferEncoding = StringView());

    // The transfer's answer, asked between the decoded pieces of one write, to whether it
    // still wants the body: ITransferBodyWriter::kAccepted goes on; kBusy stops the write
    // and pauses the transfer, which something else ends (a close of the connections, the
    // end of the worker); kFailed stops it and fails the transfer.
    using WantedCheck = std::function<int()>;

    // As ITransferBodyWriter::Write on `target`, for the bytes as libcurl gives them:
    // kAccepted, kBusy (libcurl gives the same bytes again after the resume, which are not
    // decoded twice) or kFailed (the target's failure, or the body cannot be decoded). A
    // piece the target is busy for is held and goes first at the next write.
    int Write(ITransferBodyWriter& target, const char* data, std::size_t size);
    // As above, asking `stillWanted` before each decoded piece after the first of the write:
    // an answer other than kAccepted is the write's result, the piece is held as for a busy
    // target. What `stillWanted` or the target throws goes through.
    int Write(ITransferBodyWriter& target, const char* data, std::size_t size,
              const WantedCheck& stillWanted);

    // Why the body could not be decoded: damaged data, or a coding this client cannot
    // undo. Nothing while all went well.
    const std::optional<ContentDecodingFailure>& Failure() const { return failure_; }
    // After the last byte: as Failure, else whether every coded stream ended, with nothing
    // after it.
    std::optional<ContentDecodingFailure> End() const;

private:
    explicit DecodingBodyWriter(const ContentDecodingPlan& plan);

    ContentDecoder decoder_;
    std::optional<ContentDecodingFailure> failure_;
    // A decoded piece the target has not taken yet.
    std::string pending_;
    // How many bytes at the start of the next writes were decoded already.
    std::size_t redelivered_ = 0;
};

}  // namespace ovra::communication
