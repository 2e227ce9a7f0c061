// Library-internal: an output target that decodes text straight into a MemoryBuffer, and
// the decoding of a body into a buffer that a root reader then takes over.
#pragma once

#include <memory>

#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "rpc/memory_buffer.h"

namespace ovra::rpc::detail {

// Asked for n characters, grows the buffer to 4 * (n + 1) bytes when it is smaller, so that
// a NUL character fits after the text; every decode writes from the buffer's start.
class BufferAllocator : public Allocator<wchar_t> {
public:
    explicit BufferAllocator(std::unique_ptr<MemoryBuffer>& buffer) : buffer_(buffer) {}

    void* ImplRealloc(uint64_t n) const override {
        const uint64_t bytes = (n + 1) * sizeof(wchar_t);
        if (buffer_->Size() < bytes) buffer_->Resize(bytes);
        return buffer_->Data();
    }

private:
    std::unique_ptr<MemoryBuffer>& buffer_;
};

// Stores a NUL character after `length` characters at the start of the buffer, growing it
// when a decoder wrote nothing (or less than it asked room for).
void TerminateText(MemoryBuffer& buffer, std::size_t length);

// A new buffer holding the bytes decoded from the code page, NUL-terminated (an empty text
// for no bytes). Invalid bytes throw ovra::EncodeException.
std::unique_ptr<MemoryBuffer> DecodeToBuffer(const char* data, std::size_t size,
                                             Encoding::Type encoding);

}  // namespace ovra::rpc::detail
