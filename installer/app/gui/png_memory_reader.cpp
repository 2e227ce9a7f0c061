/*
 * Decodes a PNG from a byte buffer with libpng into bottom-to-top RGB or RGBA rows. libpng pulls
 * its input through a callback that walks a cursor kept in the calling function's frame. The
 * header is read first, its transformed layout sizes the pixel buffer, and the rows follow. A
 * libpng error in either step jumps back into that step, which returns false, and the result stays
 * without data.
 */
#include "installer/app/gui/png_memory_reader.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace ovra::zenkard {
namespace {

constexpr std::size_t kSignatureSize = 8;
// Larger pictures could not be told apart from smaller ones by the callers, which keep
// 16 bits of each side.
constexpr png_uint_32 kMaxSide = 65535;

struct MemorySource {
    const uint8_t* bytes;
    std::size_t size;
    std::size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // The position starts at 8, with size already checked to be at least that, and moves only by
    // counts that fit, so the subtraction cannot wrap. png_error does not return.
    if (count > source->size - source->position) png_error(png, "read beyond the end");
    std::memcpy(out, source->bytes + source->position, count);
    source->position += count;
}

struct PngReadHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The header and the transformations. libpng reports errors by a long jump, so this frame
// and the next hold nothing that needs destroying.
bool ReadHeader(PngReadHandles& handles, PngPixels& out) {
    png_structp png = handles.png;
    png_infop info = handles.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_sig_bytes(png, kSignatureSize);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    double fileGamma = 0.0;
    // Without a gAMA chunk the file gamma is taken as 0.45455; 2.2 x 0.45455 is about 1, so the
    // samples stay practically unchanged.
    png_set_gamma(png, 2.2, png_get_gAMA(png, info, &fileGamma) ? fileGamma : 0.45455);
    // From here libpng reports the layout after the transformations, which the second png_get_IHDR
    // and the caller's png_get_rowbytes depend on.
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    out.width = width;
    out.height = height;
    out.colorType = colorType;
    return true;
}

bool ReadRows(PngReadHandles& handles, png_bytepp rows) {
    // The jump target is set anew because ReadHeader's frame is gone by now.
    if (setjmp(png_jmpbuf(handles.png))) return false;
    png_read_image(handles.png, rows);
    return true;
}

}  // namespace

PngPixels ReadPngFromMemory(const uint8_t* bytes, std::size_t size) {
    PngPixels out;
    if (size < kSignatureSize) return out;
    PngReadHandles handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (handles.png == nullptr) return out;
    handles.info = png_create_info_struct(handles.png);
    if (handles.info == nullptr) return out;
    png_set_user_limits(handles.png, kMaxSide, kMaxSide);
    MemorySource source{bytes, size, kSignatureSize};
    png_set_read_fn(handles.png, &source, ReadFromMemory);

    PngPixels header;
    if (!ReadHeader(handles, header) || header.width == 0) return out;
    const std::size_t rowBytes = png_get_rowbytes(handles.png, handles.info);
    std::vector<uint8_t> data(rowBytes * header.height);
    std::vector<png_bytep> rows(header.height);
    for (uint32_t k = 0; k < header.height; ++k) {
        // libpng fills the top row first, so row 0 points at the end of the buffer: with height 3
        // it gets offset 2 * rowBytes, and row 2 gets offset 0.
        rows[k] = data.data() + rowBytes * (header.height - 1 - k);
    }
    if (!ReadRows(handles, rows.data())) return out;
    // A 10-pixel RGB row has 30 bytes, giving 30 / 10 * 8 = 24; with alpha, 40 bytes give 32.
    header.bitsPerPixel = static_cast<uint32_t>(rowBytes / header.width * 8);
    header.data = std::move(data);
    return header;
}

}  // namespace ovra::zenkard
