// Holders of one contiguous block of bytes behind an HTTP body chunk: a moved-in string or
// vector, an array, a shared buffer, or a caller's buffer. Whatever the storage, the bytes
// are reached through Data() and Size(), which never change after construction.
//
//   #include "base/text/string_view.h"
//   std::unique_ptr<ovra::AbstractDataChunk> bytes =
//       std::make_unique<ovra::StringMemoryChunk>(std::string("payload"));
//   ovra::BinaryStringView payload(bytes->Data(), bytes->Size());
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

class AbstractDataChunk {
public:
    AbstractDataChunk() = default;
    AbstractDataChunk(const AbstractDataChunk&) = delete;
    AbstractDataChunk& operator=(const AbstractDataChunk&) = delete;
    virtual ~AbstractDataChunk();
    // Keeps the type's virtual table in the library.
    virtual void _VtblAnchor() const;

    const char* Data() const { return data_; }
    uint64_t Size() const { return size_; }

protected:
    void SetBytes(const char* data, uint64_t size) {
        data_ = data;
        size_ = size;
    }

private:
    const char* data_ = nullptr;
    uint64_t size_ = 0;
};

class StringMemoryChunk : public AbstractDataChunk {
public:
    explicit StringMemoryChunk(std::string bytes);

private:
    std::string bytes_;
};

class VectorMemoryChunk : public AbstractDataChunk {
public:
    explicit VectorMemoryChunk(std::vector<char> bytes);

private:
    std::vector<char> bytes_;
};

// Owns an array made with new[]; `size` is its length in bytes.
class ArrayMemoryChunk : public AbstractDataChunk {
public:
    ArrayMemoryChunk(std::unique_ptr<char[]> bytes, uint64_t size);

private:
    std::unique_ptr<char[]> bytes_;
};

// Shares the ownership of a buffer of `size` bytes.
class SharedDataChunk : public AbstractDataChunk {
public:
    SharedDataChunk(std::shared_ptr<const char> buffer, uint64_t size);

private:
    std::shared_ptr<const char> buffer_;
};

// Refers to the caller's bytes, which must outlive the chunk.
class ExternalBufferDataChunk : public AbstractDataChunk {
public:
    ExternalBufferDataChunk(const char* data, uint64_t size) { SetBytes(data, size); }
};

}  // namespace ovra
