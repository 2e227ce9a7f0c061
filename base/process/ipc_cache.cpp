#include "base/process/ipc_cache.h"

#include <algorithm>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream.hpp>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>

#include "base/text/error_log.h"

namespace ovra::ipc_cache {

namespace {

namespace io = boost::iostreams;

std::mutex& PrefixLock() {
    static std::mutex lock;
    return lock;
}

std::wstring& IpcPrefix() {
    static std::wstring prefix;
    return prefix;
}

// Made during static initialisation, so that the first callers on several threads meet one
// mutex and one text.
[[maybe_unused]] const bool kPrefixMade = (PrefixLock(), IpcPrefix(), true);

// The bytes of the segment that may be touched: what is mapped, and no more than the segment
// still holds (a holder that shrinks it leaves pages that fault when touched).
unsigned long UsableSize(const SharedMemory& segment) {
    return std::min(segment.MappedSize(), segment.Size());
}

// The data range of a data segment: the stored length, checked against the usable size,
// since any process that maps the segment may have written it or resized the segment.
std::pair<char*, std::uint64_t> DataRange(const SharedMemory& segment) {
    const unsigned long segmentSize = UsableSize(segment);
    std::uint64_t length = 0;
    if (segmentSize >= kSegmentLengthSize) std::memcpy(&length, segment.Ptr(), sizeof(length));
    if (segmentSize < kSegmentLengthSize || length > segmentSize - kSegmentLengthSize) {
        ovra::detail::ThrowInternalErrorFormat(
            L"Сегмент разделяемой памяти с ключем \"%1%\" повреждён: длина данных %2% байт не "
            L"помещается в сегмент размером %3% байт.",
            segment.Name(), length, segmentSize);
    }
    char* base = static_cast<char*>(const_cast<void*>(segment.Ptr()));
    return {base + kSegmentLengthSize, length};
}

}  // namespace

void SetGlobalCachePrefix(const std::wstring& prefix) {
    std::lock_guard<std::mutex> guard(PrefixLock());
    IpcPrefix() = prefix;
}

std::wstring GlobalCachePrefix() {
    std::lock_guard<std::mutex> guard(PrefixLock());
    return IpcPrefix();
}

SharedMemory CreateHeader(const std::wstring& key) {
    SharedMemory header(SharedMemoryMode::OpenOrCreate, L"header_" + key,
                        SharedMemoryAccess::ReadWrite, kHeaderSegmentSize);
    // A segment of that key made by someone else with another size would be written past
    // its end.
    if (UsableSize(header) < kHeaderSegmentSize) {
        ovra::detail::ThrowInternalErrorFormat(
            L"Сегмент заголовка разделяемой памяти с ключем \"%1%\" имеет размер %2% байт "
            L"вместо %3%.",
            key, UsableSize(header), kHeaderSegmentSize);
    }
    const std::uint32_t dataSize = kHeaderDataSize;
    std::memcpy(header.Ptr(), &dataSize, sizeof(dataSize));
    return header;
}

std::unique_ptr<SharedMemory> CreateSegment(const std::wstring& key, const char* data,
                                            unsigned long size) {
    const bool tooLarge = size > std::numeric_limits<unsigned long>::max() - kSegmentLengthSize;
    try {
        if (tooLarge) throw std::length_error("segment size overflows");
        auto segment = std::make_unique<SharedMemory>(SharedMemoryMode::Create, key,
                                                      SharedMemoryAccess::ReadWrite,
                                                      size + kSegmentLengthSize);
        const std::uint64_t length = size;
        char* base = static_cast<char*>(segment->Ptr());
        std::memcpy(base, &length, sizeof(length));
        if (size > 0) std::memcpy(base + kSegmentLengthSize, data, size);
        return segment;
    } catch (const std::exception&) {
        // The reported size is the one asked for, even where it could not be represented.
        const std::wstring segmentSize =
            tooLarge ? std::to_wstring(size) + L" + 8" : std::to_wstring(size + kSegmentLengthSize);
        ovra::detail::ThrowInternalErrorFormat(
            L"Не удалось создать сегмент разделяемой памяти с ключем \"%1%\" размером %2% байт.",
            key, segmentSize);
    }
}

std::unique_ptr<std::istream> OpenReadChannel(const SharedMemory& segment) {
    const auto [data, length] = DataRange(segment);
    return std::make_unique<io::stream<io::basic_array_source<char>>>(
        data, static_cast<std::size_t>(length));
}

std::unique_ptr<std::ostream> OpenWriteChannel(SharedMemory& segment) {
    const auto [data, length] = DataRange(segment);
    return std::make_unique<io::stream<io::basic_array_sink<char>>>(
        data, static_cast<std::size_t>(length));
}

std::wstring EscapeKey(const std::wstring& key) {
    std::wstring escaped = key;
    for (wchar_t& c : escaped) {
        if (c == L'\\' || c == L'/') c = L'_';
    }
    return escaped;
}

}  // namespace ovra::ipc_cache
