/*
 * Each owning constructor takes over its storage first and then records the address and size for
 * the base class.
 */
#include "base/http/data_chunks.h"

#include <utility>

namespace ovra {

AbstractDataChunk::~AbstractDataChunk() = default;

void AbstractDataChunk::_VtblAnchor() const {}

StringMemoryChunk::StringMemoryChunk(std::string bytes) : bytes_(std::move(bytes)) {
    // Asked of the member, not the argument: a short string's characters change address when it is
    // moved.
    SetBytes(bytes_.data(), bytes_.size());
}

VectorMemoryChunk::VectorMemoryChunk(std::vector<char> bytes) : bytes_(std::move(bytes)) {
    SetBytes(bytes_.data(), bytes_.size());
}

ArrayMemoryChunk::ArrayMemoryChunk(std::unique_ptr<char[]> bytes, uint64_t size)
    : bytes_(std::move(bytes)) {
    SetBytes(bytes_.get(), size);
}

SharedDataChunk::SharedDataChunk(std::shared_ptr<const char> buffer, uint64_t size)
    : buffer_(std::move(buffer)) {
    SetBytes(buffer_.get(), size);
}

}  // namespace ovra
