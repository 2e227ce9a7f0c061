/*
 * Encodes small pictures in memory with libpng and TurboJPEG, decodes them with ImageDecoder and
 * compares the pixels, so no picture files are needed. PNG is lossless and is compared byte for
 * byte; JPEG is lossy and is checked against limits. The remaining tests cover type detection, the
 * warning that goes with each kind of failure, and the limit on the width.
 */
#include "installer/app/gui/image_decoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

using Bytes = std::vector<uint8_t>;

// libpng calls this for each piece of output; the io pointer is the vector that EncodePng passed
// to png_set_write_fn.
void AppendToBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// A PNG of the given rows (each width x channels bytes, or palette indices).
struct PngSpec {
    uint32_t width;
    uint32_t height;
    int colorType;
    // Bits per channel, or per index for a palette picture. At 16 bits each sample takes two bytes
    // in pixels, high byte first.
    int bitDepth;
    Bytes pixels;
    // Left empty, no palette is set, and the same holds for transparency.
    std::vector<png_color> palette;
    Bytes transparency;  // palette alpha values, written as a tRNS chunk
};

Bytes EncodePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToBytes, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) {
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    }
    if (!spec.transparency.empty()) {
        png_set_tRNS(png, info, spec.transparency.data(),
                     static_cast<int>(spec.transparency.size()), nullptr);
    }
    // This writes the chunks that come before the pixel data, so the palette and the transparency
    // have to be set by now.
    png_write_info(png, info);
    // Derived from the data, so it fits any colour type and depth: 24 bytes in 2 rows give 12 per
    // row, as 3 RGBA pixels need.
    const std::size_t rowBytes = spec.pixels.size() / spec.height;
    for (uint32_t row = 0; row < spec.height; ++row) {
        png_write_row(png, spec.pixels.data() + rowBytes * row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes EncodeJpeg(const Bytes& rgb, int width, int height) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The null buffer lets TurboJPEG allocate the output itself, and the pitch of 0 means rows
    // without padding. Full chroma resolution and quality 100 keep the colour error small enough
    // for the limits in the JPEG test.
    EXPECT_EQ(tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444,
                          100, TJFLAG_ACCURATEDCT),
              0);
    // Copied out before tjFree, which has to release a buffer that TurboJPEG allocated.
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// bytesPerPixel must fit the image's format, as it sets how far the pixel buffer is read: 3 x 2
// pixels of 4 bytes read 24 bytes.
Bytes Pixels(const Image& image, std::size_t bytesPerPixel) {
    return Bytes(image.pixels.get(),
                 image.pixels.get() + image.width * image.height * bytesPerPixel);
}

TEST(ImageDecoderTest, PngComesOutRgbOrRgbaWithRowsTopToBottom) {
    struct Case {
        const char* name;
        PngSpec spec;
        ImageFormat format;
        Bytes pixels;
    };
    // All values differ, so a swapped row, pixel or channel would change the result.
    const Bytes rgba3x2{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                        13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // A grey value comes out three times, as equal red, green and blue. Palette indices become
    // their colours, with alpha taken from the transparency list: index 0 gives 10, 20, 30 with
    // alpha 0. Of a 16-bit sample the high byte stays, so 0x1234 becomes 0x12.
    const Case cases[] = {
        {"rgba", {3, 2, PNG_COLOR_TYPE_RGBA, 8, rgba3x2, {}, {}}, ImageFormat::RGBA, rgba3x2},
        {"grey",
         {2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 255, 128, 64}, {}, {}},
         ImageFormat::RGB,
         {0, 0, 0, 255, 255, 255, 128, 128, 128, 64, 64, 64}},
        {"palette with transparency",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {0, 255}},
         ImageFormat::RGBA,
         {10, 20, 30, 0, 40, 50, 60, 255}},
        {"16-bit rgb",
         {1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {}, {}},
         ImageFormat::RGB,
         {0x12, 0x56, 0x9A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Image> image = ImageDecoder().Decode(EncodePng(c.spec));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, c.spec.width);
        EXPECT_EQ(image->height, c.spec.height);
        EXPECT_EQ(image->format, c.format);
        EXPECT_EQ(Pixels(*image, c.format == ImageFormat::RGBA ? 4 : 3), c.pixels);
    }
}

TEST(ImageDecoderTest, JpegComesOutBgrWithRowsTopToBottom) {
    // Flat colours survive JPEG compression almost exactly: a red top row, a blue bottom one.
    const int width = 16;
    const int height = 16;
    Bytes rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows 0 to 7 are red and rows 8 to 15 blue. The border falls between two 8 x 8 JPEG
            // blocks, so no block mixes the colours.
            const bool top = y < height / 2;
            rgb.insert(rgb.end(), {uint8_t(top ? 255 : 0), 0, uint8_t(top ? 0 : 255)});
        }
    }
    const std::optional<Image> image = ImageDecoder().Decode(EncodeJpeg(rgb, width, height));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->height, 16u);
    EXPECT_EQ(image->format, ImageFormat::BGR);
    const uint8_t* first = image->pixels.get();
    // The last pixel starts at byte (16 * 16 - 1) * 3 = 765.
    const uint8_t* last = first + (width * height - 1) * 3;
    EXPECT_LT(first[0], 10);   // blue
    EXPECT_GT(first[2], 245);  // red
    EXPECT_GT(last[0], 245);
    EXPECT_LT(last[2], 10);
}

TEST(ImageDecoderTest, DetectsTheTypeFromTheBytes) {
    const Bytes png = EncodePng({1, 1, PNG_COLOR_TYPE_GRAY, 8, {7}, {}, {}});
    // Both markers are present here, which shows that the PNG signature takes precedence.
    Bytes jpegStartThenPng{0xFF, 0xD8};
    jpegStartThenPng.insert(jpegStartThenPng.end(), png.begin(), png.end());
    const struct {
        const char* name;
        Bytes bytes;
        ImageFileType type;
    } cases[] = {
        {"png", png, ImageFileType::PNG},
        {"png signature after a jpeg start", jpegStartThenPng, ImageFileType::PNG},
        {"jpeg start", {0xFF, 0xD8, 0xFF}, ImageFileType::JPEG},
        {"jpeg start later", {0x00, 0xFF, 0xD8}, ImageFileType::Unrecognised},
        {"empty", {}, ImageFileType::JPEG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetectImageFormat(c.bytes), c.type) << c.name;
    }
}

TEST(ImageDecoderTest, UndecodableBytesGiveNothingWithTheirWarning) {
    const Bytes png = EncodePng({3, 2, PNG_COLOR_TYPE_RGBA, 8, Bytes(24, 9), {}, {}});
    Bytes jpegStartThenPng{0xFF, 0xD8};
    // Detected as PNG, yet not decodable as one, because the signature does not stand at the
    // front.
    jpegStartThenPng.insert(jpegStartThenPng.end(), png.begin(), png.end());
    const struct {
        const char* name;
        Bytes bytes;
        const char* warning;  // null: no line
    } cases[] = {
        {"truncated png", Bytes(png.begin(), png.begin() + png.size() / 2),
         "Unable to decode PNG image!"},
        {"png signature not at the start", jpegStartThenPng, "Unable to decode PNG image!"},
        {"damaged jpeg",
         {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A},
         "Unable to decode JPEG image!"},
        {"empty", {}, "Unable to decode JPEG image!"},
        {"unrecognised", {0x00, 0xFF, 0xD8}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so that a warning from an earlier one cannot satisfy this
        // check.
        testing::LogCapture log;
        EXPECT_FALSE(ImageDecoder().Decode(c.bytes).has_value());
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.Has(c.warning));
        } else {
            // Both warnings share this beginning, so neither decoder may have logged a failure.
            EXPECT_TRUE(log.LinesWith("Unable to decode").empty());
        }
    }
}

TEST(ImageDecoderTest, PicturesWiderThanSixteenBitsAreRefused) {
    // 70000 is above the 65535 pixel limit, though libpng still encodes it. One grey row at 8 bits
    // needs just 70000 bytes.
    const Bytes png = EncodePng({70000, 1, PNG_COLOR_TYPE_GRAY, 8, Bytes(70000, 1), {}, {}});
    EXPECT_FALSE(ImageDecoder().Decode(png).has_value());
}

}  // namespace
}  // namespace ovra::zenkard
