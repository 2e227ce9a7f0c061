// ITransferBodyWriter: what a transfer writes its response body into. Each Write answers
// whether the bytes were taken, must be offered again after a pause, or failed the transfer.
#pragma once

#include <cstddef>
#include <exception>

#include "base/http/body_data.h"

namespace ovra::communication {

class ITransferBodyWriter : public IBodyDataWriter {
public:
    // Results of Write(data, size).
    static constexpr int kAccepted = 0;
    // Not taken: pause the transfer and deliver the same bytes again after the resume.
    static constexpr int kBusy = 1;
    // The bytes cannot be delivered (reader gone, target failing): fail the transfer.
    static constexpr int kFailed = 2;

    // The reader's handle, for writers that have one.
    virtual BodyData TakeBodyData() = 0;
    virtual int Write(const char* data, std::size_t size) = 0;
    // No more data; a non-empty `error` is the transfer's failure.
    virtual void Finish(std::exception_ptr error) = 0;

    BodyData GetBodyData() override { return TakeBodyData(); }
    // Blocks while busy; throws ovra::Exception "BodyData write failed" on kFailed.
    void Write(const BinaryStringView& bytes) override;
    void Complete(bool failed) override;
};

}  // namespace ovra::communication
