// In-memory byte streams: ovra::bs::MemoryStream collects what is written and reads it back,
// ovra::bs::DataOutputCutedStream keeps only a bounded prefix, and ovra::bs::DataBufStream
// reads a byte buffer in place.
//
//   #include "base/serialization/binary_serialization.h"
//   std::string name = "report";
//   ovra::bs::MemoryStream out(256);
//   ovra::bs::BinarySerialization<std::string>::ImplSerialize(out, name, true);
//   std::string bytes = out.Release();
//   ovra::bs::DataBufStream in(bytes.data(), bytes.size(), false);
//
// A read that asks for more than remains raises the internal error "Unable to read <n> bytes
// from memory stream, since only <m> bytes are available" (logged, ovra::Exception) and
// consumes nothing.
#pragma once

#include <string>

#include "base/serialization/binary_stream.h"

namespace ovra::bs {

class MemoryStream : public AbstractOStream, public AbstractIStream {
public:
    // Reserves `reserve` bytes up front when it is not 0.
    explicit MemoryStream(unsigned long reserve = 0);
    // Takes the bytes over.
    explicit MemoryStream(std::string bytes);
    MemoryStream(const char* data, unsigned long size);
    // A copy reads from the first byte.
    MemoryStream(const MemoryStream& other);
    MemoryStream& operator=(const MemoryStream& other);
    // The source is left empty.
    MemoryStream(MemoryStream&& other) noexcept;
    MemoryStream& operator=(MemoryStream&& other) noexcept;

    // Appends; bytes written after a read are read next.
    void Write(const char* data, unsigned long size) override;
    void Read(char* data, unsigned long size) override;
    unsigned long ReadUpTo(char* data, unsigned long size) override;
    bool Reset() override;

    // All bytes, also those read already.
    const std::string& Bytes() const { return bytes_; }
    // Hands all bytes over; the stream is empty afterwards.
    std::string Release();

private:
    std::string bytes_;
    unsigned long position_ = 0;
};

// Keeps the first `limit` bytes written and drops the rest without a report.
class DataOutputCutedStream : public MemoryStream {
public:
    explicit DataOutputCutedStream(unsigned long limit);

    void Write(const char* data, unsigned long size) override;

private:
    unsigned long allowance_;
};

class DataBufStream : public AbstractIStream {
public:
    // Reads the `size` bytes at `data` in place; they must outlive the stream. With `owns`
    // the stream frees them with delete[] when it is destroyed.
    DataBufStream(const char* data, unsigned long size, bool owns);
    ~DataBufStream() override;
    // The source keeps its bytes but no longer owns them.
    DataBufStream(DataBufStream&& other) noexcept;
    DataBufStream& operator=(DataBufStream&& other) noexcept;
    DataBufStream(const DataBufStream&) = delete;
    DataBufStream& operator=(const DataBufStream&) = delete;

    void Read(char* data, unsigned long size) override;
    unsigned long ReadUpTo(char* data, unsigned long size) override;
    bool Reset() override;
    // Raises "Unable to skip <n> bytes in memory stream, since only <m> bytes are available"
    // and keeps the position when fewer than `count` bytes remain.
    void Skip(unsigned long count);

    // The bytes not read yet.
    unsigned long Remaining() const { return size_ - position_; }

private:
    const char* data_;
    unsigned long size_;
    unsigned long position_ = 0;
    bool owns_;
};

}  // namespace ovra::bs
