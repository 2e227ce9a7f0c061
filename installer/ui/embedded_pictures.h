// The window's pictures, compiled into the program as PNG files.
#pragma once

#include <cstdint>
#include <vector>

namespace ovra::zenkard {

// 155 x 30 RGBA.
std::vector<uint8_t> ProductLogoPng();
// 200 x 200 RGBA: the picture of the update-offer and failure pages.
std::vector<uint8_t> SpacemanPng();

}  // namespace ovra::zenkard
