// Decoding of the PNG and JPEG pictures the window shows, from bytes held in memory.
//
//   std::optional<Image> image = ImageDecoder().Decode(std::move(bytes));
//   if (image) texture->Update(image->pixels.get());
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ovra::zenkard {

// Pixel layout, 8 bits per channel.
enum class ImageFormat : int32_t { RGB = 0, RGBA = 1, BGR = 2, BGRA = 3 };

enum class ImageFileType : uint8_t { PNG = 0, JPEG = 1, Unrecognised = 2 };

// Pixels are width x height pixels of 3 or 4 bytes, rows top to bottom, tightly packed.
// Both sides are at most 65535 pixels.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    ImageFormat format = ImageFormat::RGB;
    std::unique_ptr<uint8_t[]> pixels;
};

// PNG when the PNG signature occurs anywhere in the bytes; otherwise JPEG when they start
// with FF D8 (or are empty); otherwise unrecognised.
ImageFileType DetectImageFormat(const std::vector<uint8_t>& bytes);

class ImageDecoder {
public:
    // The picture, or empty when its type is unrecognised (no log line) or it cannot be
    // decoded (a warning is logged).
    std::optional<Image> Decode(std::vector<uint8_t> bytes) const;
    // RGB or RGBA.
    std::optional<Image> DecodePNG(std::vector<uint8_t>&& bytes) const;
    // BGR.
    std::optional<Image> DecodeJPG(std::vector<uint8_t>&& bytes) const;
};

}  // namespace ovra::zenkard
