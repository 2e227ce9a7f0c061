/*
 * Backs the in-memory streams with two shared helpers that copy bytes from an offset: CopyOut
 * delivers all that was asked for or throws, CopyUpTo delivers what is left. Each stream keeps a
 * read position that never passes the end of its bytes, and the helpers' subtraction depends on
 * that. Operations that empty or replace the bytes therefore set the position along with them.
 */
#include "base/serialization/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/text/error_log.h"

namespace ovra::bs {

namespace {

[[noreturn]] void ThrowShortRead(unsigned long requested, unsigned long remaining) {
    ovra::detail::ThrowInternalError(L"Unable to read " + std::to_wstring(requested) +
                                     L" bytes from memory stream, since only " +
                                     std::to_wstring(remaining) + L" bytes are available");
}

// One bounds check and one block copy from `position` on.
void CopyOut(const char* source, unsigned long available, unsigned long& position, char* data,
             unsigned long size) {
    // Comparing with the bytes left, instead of adding size to the position, keeps a huge size
    // from overflowing. With 10 bytes and position 8, a request for 3 throws and the position
    // stays 8.
    if (size > available - position) ThrowShortRead(size, available - position);
    // std::memcpy must not get a null pointer even for 0 bytes, so an empty read skips it.
    if (size > 0) std::memcpy(data, source + position, size);
    position += size;
}

// Unlike in CopyOut, a short rest is no error: with 10 bytes and position 8, a request for 5
// copies 2 and returns 2, and the next one returns 0.
unsigned long CopyUpTo(const char* source, unsigned long available, unsigned long& position,
                       char* data, unsigned long size) {
    const unsigned long count = std::min(size, available - position);
    if (count > 0) std::memcpy(data, source + position, count);
    position += count;
    return count;
}

}  // namespace

MemoryStream::MemoryStream(unsigned long reserve) {
    if (reserve != 0) bytes_.reserve(reserve);
}

MemoryStream::MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

MemoryStream::MemoryStream(const char* data, unsigned long size) : bytes_(data, size) {}

MemoryStream::MemoryStream(const MemoryStream& other)
    : AbstractOStream(), AbstractIStream(), bytes_(other.bytes_) {}

MemoryStream& MemoryStream::operator=(const MemoryStream& other) {
    if (this != &other) {
        bytes_ = other.bytes_;
        position_ = 0;
    }
    return *this;
}

// A moved-from string has no specified content, so the exchange puts an empty one in its place,
// and the source's position goes back to 0 to match.
MemoryStream::MemoryStream(MemoryStream&& other) noexcept
    : AbstractOStream(),
      AbstractIStream(other),
      bytes_(std::exchange(other.bytes_, std::string())),
      position_(std::exchange(other.position_, 0)) {}

MemoryStream& MemoryStream::operator=(MemoryStream&& other) noexcept {
    if (this != &other) {
        AbstractIStream::operator=(other);
        bytes_ = std::exchange(other.bytes_, std::string());
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

void MemoryStream::Write(const char* data, unsigned long size) { bytes_.append(data, size); }

void MemoryStream::Read(char* data, unsigned long size) {
    CopyOut(bytes_.data(), bytes_.size(), position_, data, size);
}

unsigned long MemoryStream::ReadUpTo(char* data, unsigned long size) {
    return CopyUpTo(bytes_.data(), bytes_.size(), position_, data, size);
}

bool MemoryStream::Reset() {
    position_ = 0;
    return true;
}

std::string MemoryStream::Release() {
    position_ = 0;
    return std::exchange(bytes_, std::string());
}

DataOutputCutedStream::DataOutputCutedStream(unsigned long limit) : allowance_(limit) {}

// With a limit of 5, writing "abc" and then "defg" keeps "abcde"; from then on every write returns
// at once.
void DataOutputCutedStream::Write(const char* data, unsigned long size) {
    if (allowance_ == 0) return;
    const unsigned long kept = std::min(size, allowance_);
    MemoryStream::Write(data, kept);
    allowance_ -= kept;
}

DataBufStream::DataBufStream(const char* data, unsigned long size, bool owns)
    : data_(data), size_(size), owns_(owns) {}

DataBufStream::~DataBufStream() {
    if (owns_) delete[] data_;
}

DataBufStream::DataBufStream(DataBufStream&& other) noexcept
    : AbstractIStream(other),
      data_(other.data_),
      size_(other.size_),
      position_(other.position_),
      owns_(std::exchange(other.owns_, false)) {}

// The swap hands this stream's old buffer, together with its ownership, to the source, whose
// destructor then frees it if it was owned.
DataBufStream& DataBufStream::operator=(DataBufStream&& other) noexcept {
    AbstractIStream::operator=(other);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(position_, other.position_);
    std::swap(owns_, other.owns_);
    return *this;
}

void DataBufStream::Read(char* data, unsigned long size) {
    CopyOut(data_, size_, position_, data, size);
}

unsigned long DataBufStream::ReadUpTo(char* data, unsigned long size) {
    return CopyUpTo(data_, size_, position_, data, size);
}

bool DataBufStream::Reset() {
    position_ = 0;
    return true;
}

void DataBufStream::Skip(unsigned long count) {
    if (count > Remaining()) {
        ovra::detail::ThrowInternalError(L"Unable to skip " + std::to_wstring(count) +
                                         L" bytes in memory stream, since only " +
                                         std::to_wstring(Remaining()) + L" bytes are available");
    }
    position_ += count;
}

}  // namespace ovra::bs
