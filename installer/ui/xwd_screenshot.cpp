/*
 * Loads a whole XWD file, checks its header against the file's size and converts the rows to
 * packed colours. Failure is shown by empty pixels alone: width and height may already be set by
 * then.
 */
#include "installer/ui/xwd_screenshot.h"

#include <fstream>
#include <system_error>

namespace ovra::zenkard::testing {

namespace {

// Fields are numbered in 4-byte words: field 4 is bytes 16 to 19. The caller makes sure they
// exist.
uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t field) {
    const size_t at = field * 4;
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
           (uint32_t{bytes[at + 2]} << 8) | uint32_t{bytes[at + 3]};
}

}  // namespace

Screenshot ReadXwd(const std::filesystem::path& path) {
    // Read in one piece: the test programs are built unoptimised, and a dump is megabytes.
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::vector<uint8_t> bytes(error ? 0 : size);
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()))) {
        bytes.clear();
    }
    Screenshot shot;
    if (bytes.size() < 100) return shot;
    const uint32_t headerSize = BigEndian(bytes, 0);
    shot.width = BigEndian(bytes, 4);
    shot.height = BigEndian(bytes, 5);
    const uint32_t byteOrder = BigEndian(bytes, 7);
    const uint32_t bitsPerPixel = BigEndian(bytes, 11);
    const uint32_t bytesPerLine = BigEndian(bytes, 12);
    const uint32_t colours = BigEndian(bytes, 19);
    // The colour table, 12 bytes an entry, lies between header and pixels: a 104-byte header and
    // 256 colours put them at 3176.
    const size_t data = size_t{headerSize} + size_t{colours} * 12;
    if (bitsPerPixel != 32 || bytes.size() < data + size_t{bytesPerLine} * shot.height) {
        return shot;
    }
    shot.pixels.resize(size_t{shot.width} * shot.height);
    uint32_t* out = shot.pixels.data();
    for (uint32_t y = 0; y < shot.height; ++y) {
        const uint8_t* p = bytes.data() + data + size_t{y} * bytesPerLine;
        // Byte order 0 stores 0xF47843 as 43 78 F4 00, the other order as 00 F4 78 43; the spare
        // byte is dropped.
        for (uint32_t x = 0; x < shot.width; ++x, p += 4) {
            *out++ = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16))
                                    : (p[3] | (p[2] << 8) | (p[1] << 16));
        }
    }
    return shot;
}

}  // namespace ovra::zenkard::testing
