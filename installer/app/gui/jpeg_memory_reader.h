// TurboJPEG decoding of a JPEG held in memory into BGR pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace ovra::zenkard {

struct JpegPixels {
    std::vector<uint8_t> bgr;  // width x height x 3 bytes, rows top to bottom
    uint32_t width = 0;
    uint32_t height = 0;
    bool ok = false;
};

// ok is false when the header cannot be read, the data do not decompress, or the picture
// is wider or taller than 65535 pixels.
JpegPixels ReadJpegFromMemory(const std::vector<uint8_t>& bytes);

}  // namespace ovra::zenkard
