// ovra::rpc::MemoryBuffer, the resizable block of bytes that holds decoded request and
// response texts: one heap block up to 50 MiB, beyond that a memory-mapped temporary file
// that has no name in any folder and that only this process can open.
//
//   uint64_t n = 80;   // characters of the text
//   auto buffer = std::make_unique<ovra::rpc::MemoryBuffer>();
//   buffer->Resize(4 * (n + 1));
//   auto* text = static_cast<wchar_t*>(buffer->Data());
#pragma once

#include <cstdint>

#include "base/process/program_exit_step.h"

namespace ovra::rpc {

class MemoryBuffer {
public:
    // The largest size kept in the heap (50 MiB).
    static constexpr uint64_t kMaxHeapSize = 52428800;

    MemoryBuffer() = default;
    ~MemoryBuffer();
    MemoryBuffer(const MemoryBuffer&) = delete;
    MemoryBuffer& operator=(const MemoryBuffer&) = delete;

    // Holds exactly `size` bytes afterwards, keeping the first min(old, new) bytes; may move
    // the data. Once in a file the data stays there. Failures are logged and thrown as
    // ovra::Exception (code -1) and leave the buffer as it was.
    void Resize(uint64_t size);

    uint64_t Size() const { return size_; }
    // The heap block or the mapping; null while the buffer is empty in the heap.
    void* Data() const { return mapping_ ? mapping_ : heap_; }
    bool IsMapped() const { return mapping_ != nullptr; }

private:
    void ResizeMapping(uint64_t size);
    void MoveToFile(uint64_t size);

    uint64_t size_ = 0;
    void* heap_ = nullptr;
    void* mapping_ = nullptr;
    uint64_t mappingLength_ = 0;
    int fd_ = -1;
};

}  // namespace ovra::rpc
