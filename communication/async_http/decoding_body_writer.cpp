#include "communication/async_http/decoding_body_writer.h"

#include <algorithm>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <exception>
#include <vector>

#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/text/string_functions.h"

namespace ovra::communication {

namespace {

// The labels of a "Transfer-Encoding" value but "chunked", joined by ",".
std::wstring WithoutChunked(StringView transferEncoding) {
    std::vector<std::wstring> labels;
    const std::wstring value = transferEncoding.to_string();
    boost::algorithm::split(labels, value, [](wchar_t c) { return c == L','; });
    std::wstring kept;
    for (std::wstring& label : labels) {
        boost::algorithm::trim_if(label, [](wchar_t c) { return c == L' ' || c == L'\t'; });
        if (label.empty() || ToLowerCopy(label) == L"chunked") continue;
        if (!kept.empty()) kept += L',';
        kept += label;
    }
    return kept;
}

}  // namespace

std::unique_ptr<DecodingBodyWriter> DecodingBodyWriter::For(StringView contentEncoding,
                                                            StringView transferEncoding) {
    ContentDecodingPlan plan = PlanContentDecoding(contentEncoding);
    if (!plan.unknown.empty()) {
        // As a browser does: a label that names no coding leaves the bytes as they came.
        WarningMsg(
            Format(L"The response body is labelled with the encoding \"%1%\", which names "
                   L"no encoding this client knows: it is kept as the server sent it",
                   plan.unknown));
    }
    // Transfer codings were applied over the content codings: they are undone first. One
    // that names nothing known cannot be kept as it came, as a content label can: the body
    // would be its coded bytes.
    const std::wstring transferCodings = WithoutChunked(transferEncoding);
    const ContentDecodingPlan transfer = PlanContentDecoding(StringView(transferCodings));
    plan.codings.insert(plan.codings.begin(), transfer.codings.begin(), transfer.codings.end());
    if (!transfer.undecodable.empty() || !transfer.unknown.empty()) {
        plan.undecodable = transfer.undecodable.empty() ? transfer.unknown : transfer.undecodable;
    }
    if (plan.codings.empty() && plan.undecodable.empty()) return nullptr;
    return std::unique_ptr<DecodingBodyWriter>(new DecodingBodyWriter(plan));
}

DecodingBodyWriter::DecodingBodyWriter(const ContentDecodingPlan& plan) : decoder_(plan.codings) {
    if (!plan.undecodable.empty()) {
        failure_ = ContentDecodingFailure{
            HttpStatus::TransportError,
            Format(L"Bad transfer: the body comes in the encoding \"%1%\", which this client "
                   L"cannot decode",
                   plan.undecodable)};
    }
}

int DecodingBodyWriter::Write(ITransferBodyWriter& target, const char* data, std::size_t size) {
    return Write(target, data, size, nullptr);
}

int DecodingBodyWriter::Write(ITransferBodyWriter& target, const char* data, std::size_t size,
                              const WantedCheck& stillWanted) {
    if (failure_) return ITransferBodyWriter::kFailed;
    bool delivered = false;
    if (!pending_.empty()) {
        const int result = target.Write(pending_.data(), pending_.size());
        if (result != ITransferBodyWriter::kAccepted) return result;
        pending_.clear();
        delivered = true;
    }
    // After a pause libcurl gives the bytes of the paused write again, possibly with more.
    const std::size_t seen = std::min(size, redelivered_);
    redelivered_ -= seen;
    int outcome = ITransferBodyWriter::kAccepted;
    std::exception_ptr thrown;
    const ContentDecoder::Sink sink = [&](const char* piece, std::size_t count) {
        try {
            if (delivered && stillWanted) outcome = stillWanted();
            if (outcome == ITransferBodyWriter::kAccepted) outcome = target.Write(piece, count);
        } catch (...) {
            // Not the decoder's failure: it goes to the caller as it came.
            thrown = std::current_exception();
            return false;
        }
        delivered = true;
        if (outcome == ITransferBodyWriter::kAccepted) return true;
        // Decoded already: the piece goes out with the next write.
        if (outcome == ITransferBodyWriter::kBusy) pending_.assign(piece, count);
        return false;
    };
    std::size_t taken = 0;
    try {
        taken = decoder_.Decode(data + seen, size - seen, sink);
    } catch (const Exception& e) {
        failure_ = ContentDecodingFailure{HttpStatus::TransportError, e.ErrorMessage()};
        return ITransferBodyWriter::kFailed;
    }
    if (thrown) std::rethrow_exception(thrown);
    // The bytes come again after the resume: those the decoder took are not decoded twice.
    if (outcome == ITransferBodyWriter::kBusy) redelivered_ += seen + taken;
    return outcome;
}

std::optional<ContentDecodingFailure> DecodingBodyWriter::End() const {
    if (failure_) return failure_;
    return decoder_.End();
}

}  // namespace ovra::communication
