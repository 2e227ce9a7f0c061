#include "base/serialization/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "base/text/error_log.h"

namespace ovra::bs {

MemoryStream::MemoryStream(unsigned long capacity) { bytes_.reserve(capacity); }

void MemoryStream::Write(const char* data, unsigned long size) { bytes_.append(data, size); }

std::string MemoryStream::Release() {
    std::string bytes;
    bytes.swap(bytes_);
    return bytes;
}

DataBufStream::DataBufStream(const char* data, unsigned long size, bool)
    : data_(data), size_(size) {}

void DataBufStream::Read(char* data, unsigned long size) {
    if (size > Remaining()) {
        ovra::detail::ThrowInternalError(L"Unable to read " + std::to_wstring(size) +
                                         L" bytes from memory stream, since only " +
                                         std::to_wstring(Remaining()) + L" bytes are available");
    }
    if (size > 0) std::memcpy(data, data_ + position_, size);
    position_ += size;
}

unsigned long DataBufStream::ReadUpTo(char* data, unsigned long size) {
    const unsigned long count = std::min(size, Remaining());
    if (count > 0) std::memcpy(data, data_ + position_, count);
    position_ += count;
    return count;
}

bool DataBufStream::Reset() {
    position_ = 0;
    return true;
}

}  // namespace ovra::bs
