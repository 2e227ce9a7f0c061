// Test helper: a screenshot taken with xwd, read back as pixels to look at.
//
//   const testing::Screenshot shot = testing::ReadXwd(dump);
//   int orange = testing::Count(shot, 0, 0, 100, 100, [](uint32_t c) { return c == 0xF47843; });
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace ovra::zenkard::testing {

// An X window dump (XWD): its size and its pixels as 0xRRGGBB.
struct Screenshot {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(uint32_t x, uint32_t y) const { return pixels[y * width + x]; }
};

// Reads a 32-bit true-colour dump; empty pixels when the file is anything else.
Screenshot ReadXwd(const std::filesystem::path& path);

// Pixels in the box [x0, x1) x [y0, y1) that pass the test.
template <class Test>
int Count(const Screenshot& shot, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Test test) {
    int count = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) count += test(shot.At(x, y)) ? 1 : 0;
    }
    return count;
}

inline int Red(uint32_t c) { return (c >> 16) & 0xFF; }
inline int Green(uint32_t c) { return (c >> 8) & 0xFF; }
inline int Blue(uint32_t c) { return c & 0xFF; }

}  // namespace ovra::zenkard::testing
