// libpng reading of a PNG held in memory, every picture made 8-bit RGB or RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovra::zenkard {

struct PngPixels {
    std::vector<uint8_t> data;  // rows bottom to top, tightly packed; empty: not decoded
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;  // 24 or 32
    int colorType = 0;          // libpng's colour type after the transformations
};

// The decoded picture; no data when the bytes are damaged, truncated or not a PNG, or the
// picture is wider or taller than 65535 pixels.
PngPixels ReadPngFromMemory(const uint8_t* bytes, std::size_t size);

}  // namespace ovra::zenkard
