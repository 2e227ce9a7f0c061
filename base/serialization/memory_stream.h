// In-memory byte streams: ovra::bs::MemoryStream collects what is written, and
// ovra::bs::DataBufStream reads from a byte buffer the caller keeps.
//
//   ovra::bs::MemoryStream out(256);
//   ovra::bs::BinarySerialization<std::string>::ImplSerialize(out, name, true);
//   std::string bytes = out.Release();
//   ovra::bs::DataBufStream in(bytes.data(), bytes.size(), false);
#pragma once

#include <string>

#include "base/serialization/binary_stream.h"

namespace ovra::bs {

class MemoryStream : public AbstractOStream {
public:
    // Reserves `capacity` bytes up front.
    explicit MemoryStream(unsigned long capacity);

    void Write(const char* data, unsigned long size) override;

    const std::string& Bytes() const { return bytes_; }
    // Hands the bytes over; the stream is empty afterwards.
    std::string Release();

private:
    std::string bytes_;
};

class DataBufStream : public AbstractIStream {
public:
    // Reads the `size` bytes at `data`, which must outlive the stream. The flag is kept for
    // callers that pass one; it changes nothing.
    DataBufStream(const char* data, unsigned long size, bool flag);

    // Raises the internal error "Unable to read <n> bytes from memory stream, since only <m>
    // bytes are available" (written to the error log, then thrown as ovra::Exception) and
    // consumes nothing when fewer than `size` bytes remain.
    void Read(char* data, unsigned long size) override;
    unsigned long ReadUpTo(char* data, unsigned long size) override;
    bool Reset() override;

    // The bytes not read yet.
    unsigned long Remaining() const { return size_ - position_; }

private:
    const char* data_;
    unsigned long size_;
    unsigned long position_ = 0;
};

}  // namespace ovra::bs
