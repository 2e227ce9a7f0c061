/*
 * Turns picture bytes into an Image that owns its pixels. Decode chooses a decoder from the
 * content of the bytes and moves them into it; the readers do the actual decompression. PNG rows
 * arrive bottom up and are copied in reverse order, while JPEG pixels are copied as they come.
 */
#include "installer/app/gui/image_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "installer/app/gui/jpeg_memory_reader.h"
#include "installer/app/gui/png_memory_reader.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard {
namespace {

constexpr std::array<uint8_t, 8> kPngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<uint8_t, 2> kJpegStart{0xFF, 0xD8};

std::unique_ptr<uint8_t[]> CopyPixels(const uint8_t* from, std::size_t count) {
    auto pixels = std::make_unique<uint8_t[]>(count);
    std::memcpy(pixels.get(), from, count);
    return pixels;
}

}  // namespace

ImageFileType DetectImageFormat(const std::vector<uint8_t>& bytes) {
    // The PNG test comes first and covers the whole buffer, so a PNG signature further on wins
    // over a JPEG start at the front.
    if (std::search(bytes.begin(), bytes.end(), kPngSignature.begin(), kPngSignature.end()) !=
        bytes.end()) {
        return ImageFileType::PNG;
    }
    // For empty input search returns end(), which equals begin(), so the answer is JPEG and the
    // failure is later logged as a JPEG one.
    return std::search(bytes.begin(), bytes.end(), kJpegStart.begin(), kJpegStart.end()) ==
                   bytes.begin()
               ? ImageFileType::JPEG
               : ImageFileType::Unrecognised;
}

std::optional<Image> ImageDecoder::Decode(std::vector<uint8_t> bytes) const {
    switch (DetectImageFormat(bytes)) {
        case ImageFileType::JPEG:
            return DecodeJPG(std::move(bytes));
        case ImageFileType::Unrecognised:
            return std::nullopt;
        case ImageFileType::PNG:
            break;
    }
    return DecodePNG(std::move(bytes));
}

std::optional<Image> ImageDecoder::DecodePNG(std::vector<uint8_t>&& bytes) const {
    const PngPixels png = ReadPngFromMemory(bytes.data(), bytes.size());
    // The reader reports failure through empty data.
    if (png.data.empty()) {
        ZK_LOG_WARNING(L"Unable to decode PNG image!");
        return std::nullopt;
    }
    Image image;
    const uint32_t bytesPerPixel = png.bitsPerPixel / 8;
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return image;
    image.format = bytesPerPixel == 4 ? ImageFormat::RGBA : ImageFormat::RGB;
    image.width = png.width;
    image.height = png.height;
    // Widened first, so that the products with the height are computed in size_t too.
    const std::size_t rowSize = static_cast<std::size_t>(png.width) * bytesPerPixel;
    // The reader's rows run bottom to top; they may carry no padding here.
    image.pixels = std::make_unique<uint8_t[]>(rowSize * png.height);
    for (uint32_t row = 0; row < png.height; ++row) {
        // data.size() / height is the reader's row length including any padding, and only rowSize
        // bytes of it are copied. With 24 bytes for 2 rows the stored row is 12 bytes long: output
        // row 0 comes from offset 12 and row 1 from offset 0.
        std::memcpy(image.pixels.get() + rowSize * row,
                    png.data.data() + png.data.size() / png.height * (png.height - 1 - row),
                    rowSize);
    }
    return image;
}

std::optional<Image> ImageDecoder::DecodeJPG(std::vector<uint8_t>&& bytes) const {
    const JpegPixels jpeg = ReadJpegFromMemory(bytes);
    if (!jpeg.ok) {
        ZK_LOG_WARNING(L"Unable to decode JPEG image!");
        return std::nullopt;
    }
    Image image;
    image.width = jpeg.width;
    image.height = jpeg.height;
    image.format = ImageFormat::BGR;
    // The reader's buffer ends with this function, so the Image gets a copy of its own.
    image.pixels = CopyPixels(jpeg.bgr.data(), jpeg.bgr.size());
    return image;
}

}  // namespace ovra::zenkard
