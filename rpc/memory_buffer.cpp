#include "rpc/memory_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files/tmp_file_stream_device.h"
#include "base/text/error_log.h"

namespace ovra::rpc {

namespace {

// A mapping cannot be empty; a buffer resized to 0 in a file keeps one byte mapped.
uint64_t MappingLength(uint64_t size) { return std::max<uint64_t>(size, 1); }

[[noreturn]] void ThrowSystemError(const wchar_t* prefix) {
    ovra::detail::ThrowInternalError(-1, StringView(prefix + GetSysErrorMsg()));
}

// Gives the file the bytes from `from` to `to` with disk space behind every one of them: a
// page of a mapping past the space the file system has left ends the process with SIGBUS
// on its first write, so a full disk must be found here. Only the new range is reserved:
// where the file system has no fallocate, the C library writes to every block of the range
// instead, and a range from 0 would make each growth cost the whole file. Sets errno on
// failure.
bool Reserve(int fd, uint64_t from, uint64_t to) {
    const int error =
        ::posix_fallocate(fd, static_cast<off_t>(from), static_cast<off_t>(to - from));
    if (error == 0) return true;
    errno = error;
    return false;
}

}  // namespace

MemoryBuffer::~MemoryBuffer() {
    if (mapping_) ::munmap(mapping_, mappingLength_);
    if (fd_ >= 0) ::close(fd_);
    std::free(heap_);
}

void MemoryBuffer::Resize(uint64_t size) {
    if (mapping_) {
        ResizeMapping(size);
    } else if (size <= kMaxHeapSize) {
        void* block = std::realloc(heap_, size);
        if (!block && size != 0) {
            ovra::detail::ThrowInternalError(
                -1, StringView(L"Не удалось выделить буфер памяти размером \"" +
                               std::to_wstring(size) + L"\" байт"));
        }
        heap_ = block;
    } else {
        MoveToFile(size);
    }
    size_ = size;
}

void MemoryBuffer::ResizeMapping(uint64_t size) {
    const uint64_t length = MappingLength(size);
    const bool resized = length > mappingLength_
                             ? Reserve(fd_, mappingLength_, length)
                             : ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
    if (!resized) {
        // A reservation that failed part way may have lengthened the file.
        const int error = errno;
        (void)::ftruncate(fd_, static_cast<off_t>(mappingLength_));
        errno = error;
        ThrowSystemError(L"Исключение при изменении размера MemoryBuffer: ");
    }
    void* moved = ::mremap(mapping_, mappingLength_, length, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        // The file keeps the old data; give it its old length back.
        (void)::ftruncate(fd_, static_cast<off_t>(mappingLength_));
        ThrowSystemError(L"Исключение при изменении размера MemoryBuffer: ");
    }
    mapping_ = moved;
    mappingLength_ = length;
}

void MemoryBuffer::MoveToFile(uint64_t size) {
    // The device makes an owner-only file without a name (or unlinks the name at once); a
    // second descriptor on it through /proc keeps the file after the device is gone.
    int fd = -1;
    {
        TmpFileStreamDevice device;
        fd = ::open(device.get_file_path().c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) ThrowSystemError(L"Исключение при создании MemoryBuffer: ");
    if (!Reserve(fd, 0, size)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        ThrowSystemError(L"Исключение при создании MemoryBuffer: ");
    }
    void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        ::close(fd);
        ThrowSystemError(L"Исключение при создании MemoryBuffer: ");
    }
    if (heap_) std::memcpy(mapping, heap_, std::min(size_, size));
    std::free(heap_);
    heap_ = nullptr;
    fd_ = fd;
    mapping_ = mapping;
    mappingLength_ = size;
}

}  // namespace ovra::rpc
