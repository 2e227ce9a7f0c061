/*
 * Reads an entry's compressed bytes straight from the archive stream, without inflating them. The
 * constructor goes from the central directory record to the local header and from there to the
 * first data byte; Read then hands the data out in pieces. Each access seeks to an absolute
 * position, so the stream may be moved by others between calls.
 */
#include <algorithm>
#include <istream>

#include "base/archive/unzip_impl.h"

namespace ovra::detail {
namespace {

constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kLargestRead = 16384;

// Starts at the highest byte, so the bytes 50 4b 03 04 give 0x04034b50. Up to eight bytes fit the
// result.
uint64_t Little(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

bool ReadAt(std::istream& stream, uint64_t position, unsigned char* buffer, std::size_t size) {
    // Without this, a failbit left by an earlier short read would make the seek fail.
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(position), std::ios::beg);
    stream.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
    return stream.gcount() == static_cast<std::streamsize>(size);
}

// The local header's offset from a central-directory record, through its Zip64 extra field
// when the 32-bit field is saturated.
bool LocalHeaderOffset(std::istream& stream, uint64_t central, uint64_t& offset) {
    unsigned char header[kCentralHeaderSize];
    if (!ReadAt(stream, central, header, sizeof(header)) ||
        Little(header, 4) != kCentralSignature) {
        return false;
    }
    offset = Little(header + 42, 4);
    if (offset != 0xFFFFFFFF) return true;
    const std::size_t nameLength = Little(header + 28, 2);
    const std::size_t extraLength = Little(header + 30, 2);
    std::vector<unsigned char> extra(extraLength);
    if (!ReadAt(stream, central + kCentralHeaderSize + nameLength, extra.data(), extraLength)) {
        return false;
    }
    // The Zip64 field holds, in order, only the values saturated in the record.
    const bool sizes[] = {Little(header + 24, 4) == 0xFFFFFFFF,
                          Little(header + 20, 4) == 0xFFFFFFFF};
    for (std::size_t at = 0; at + 4 <= extraLength;) {
        const uint64_t id = Little(&extra[at], 2);
        const std::size_t size = Little(&extra[at + 2], 2);
        if (id == 1) {
            // The offset comes after whichever of the two sizes are present. With both saturated
            // it starts 4 + 16 = 20 bytes into the block, so the block's size must be at least 24.
            std::size_t field = at + 4 + 8 * (sizes[0] + sizes[1]);
            if (field + 8 > at + 4 + size || field + 8 > extraLength) return false;
            offset = Little(&extra[field], 8);
            return true;
        }
        at += 4 + size;
    }
    return false;
}

}  // namespace

RawEntryReader::RawEntryReader(std::istream& stream, uint64_t centralOffset,
                               uint64_t compressedSize)
    : stream_(stream), left_(compressedSize) {
    uint64_t local = 0;
    unsigned char header[kLocalHeaderSize];
    if (!LocalHeaderOffset(stream, centralOffset, local) ||
        !ReadAt(stream, local, header, sizeof(header)) || Little(header, 4) != kLocalSignature) {
        return;
    }
    // The name and extra lengths are taken from the local header, as its extra field may differ in
    // length from the central one. With the header at 100, a name of 8 and an extra field of 20,
    // the data starts at 158.
    position_ = local + kLocalHeaderSize + Little(header + 26, 2) + Little(header + 28, 2);
    ok_ = true;
}

// Returns the number of bytes read, 0 at the end of the entry or for a size of 0, and -1 on
// failure. One call yields at most kLargestRead bytes, so callers must loop. A failed read leaves
// position_ and left_ as they were.
std::ptrdiff_t RawEntryReader::Read(unsigned char* buffer, std::size_t size) {
    if (!ok_) return -1;
    const std::size_t count =
        static_cast<std::size_t>(std::min<uint64_t>({size, kLargestRead, left_}));
    if (count == 0) return 0;
    if (!ReadAt(stream_, position_, buffer, count)) return -1;
    position_ += count;
    left_ -= count;
    return static_cast<std::ptrdiff_t>(count);
}

}  // namespace ovra::detail
