/*
 * Builds the throwing and completing calls of a body writer on the three results of Write(data,
 * size) and on Finish.
 */
#include "communication/async_http/transfer_body_writer.h"

#include "base/text/exception.h"

namespace ovra::communication {

void ITransferBodyWriter::Write(const BinaryStringView& bytes) {
    for (;;) {
        const int result = Write(bytes.data(), bytes.size());
        if (result == kAccepted) return;
        if (result == kFailed) throw Exception(-1, L"BodyData write failed");
        // Busy means nothing was taken, so the next round offers all the bytes again.
        Wait();
    }
}

void ITransferBodyWriter::Complete(bool failed) {
    Finish(failed ? std::make_exception_ptr(Exception(-1, L"BodyData transfer failed"))
                  : std::exception_ptr());
}

}  // namespace ovra::communication
