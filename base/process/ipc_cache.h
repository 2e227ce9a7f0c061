// Building blocks of a cache whose entries live in shared memory (ovra::SharedMemory), so
// that one process publishes a block of bytes under a key and others read it: a process-wide
// key prefix, a fixed-size header segment, data segments that carry their own length, byte
// streams over a segment's data, and the escaping of keys.
//
//   std::wstring key = ovra::ipc_cache::GlobalCachePrefix() + L"catalog";
//   std::string bytes = "the entry's bytes";
//   auto segment = ovra::ipc_cache::CreateSegment(key, bytes.data(), bytes.size());
//   // another process:
//   ovra::SharedMemory found(ovra::SharedMemoryMode::Open, key,
//                            ovra::SharedMemoryAccess::ReadOnly, 0);
//   auto in = ovra::ipc_cache::OpenReadChannel(found);
//
// A data segment is the length N (unsigned 64-bit, machine byte order) followed by N bytes.
// The length is written by another process, so the channels check it against the
// bytes mapped here (and the segment's current size) before they touch them. Segments carry no
// synchronisation.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "base/process/shared_memory.h"

namespace ovra::ipc_cache {

// Bytes of the header segment after its size word, and the header segment's whole size.
constexpr std::uint32_t kHeaderDataSize = 1048576;
constexpr unsigned long kHeaderSegmentSize = kHeaderDataSize + 4;
// Bytes before the data of a data segment.
constexpr unsigned long kSegmentLengthSize = 8;

// A cache entry's view of its segment: a pointer and a length that moves copy, and the
// segment itself, which moves hand over.
class SharedData {
public:
    SharedData() = default;
    SharedData(const void* data, std::uint64_t size, std::unique_ptr<SharedMemory> segment)
        : data_(data), size_(size), segment_(std::move(segment)) {}
    SharedData(SharedData&& other) noexcept
        : data_(other.data_), size_(other.size_), segment_(std::move(other.segment_)) {}
    // Copies the plain words and swaps the segments.
    SharedData& operator=(SharedData&& other) noexcept {
        if (this != &other) {
            data_ = other.data_;
            size_ = other.size_;
            segment_.swap(other.segment_);
        }
        return *this;
    }
    SharedData(const SharedData&) = delete;
    SharedData& operator=(const SharedData&) = delete;

    const void* Data() const { return data_; }
    std::uint64_t Size() const { return size_; }
    SharedMemory* Segment() const { return segment_.get(); }

private:
    const void* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::unique_ptr<SharedMemory> segment_;
};

// The process-wide key prefix, empty until set; callers put it into their keys. Any thread.
void SetGlobalCachePrefix(const std::wstring& prefix);
std::wstring GlobalCachePrefix();

// Opens or creates the header segment "header_" + key (read-write, kHeaderSegmentSize
// bytes) and sets its size word to kHeaderDataSize. Throws what SharedMemory throws, and an
// internal error (logged, code -1) for an existing segment of that key that is too small to
// be a header.
SharedMemory CreateHeader(const std::wstring& key);

// Creates the data segment of `key` (as given: no prefix, no escaping) holding `size` bytes
// of `data`. Any failure, a live segment of that key included, is an internal error (logged,
// code -1) "Не удалось создать сегмент разделяемой памяти с ключем "<key>" размером
// <size + 8> байт.".
std::unique_ptr<SharedMemory> CreateSegment(const std::wstring& key, const char* data,
                                            unsigned long size);

// A stream over the data bytes of a data segment. A stored length that does not fit the
// segment is an internal error (logged, code -1): nothing is read.
std::unique_ptr<std::istream> OpenReadChannel(const SharedMemory& segment);
// A stream writing over the same bytes; writing past the stored length fails. The same
// check of the stored length.
std::unique_ptr<std::ostream> OpenWriteChannel(SharedMemory& segment);

// The key with every '\' and '/' replaced by '_'.
std::wstring EscapeKey(const std::wstring& key);

}  // namespace ovra::ipc_cache
