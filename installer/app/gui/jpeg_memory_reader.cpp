#include "installer/app/gui/jpeg_memory_reader.h"

#include <turbojpeg.h>

#include <memory>

namespace ovra::zenkard {
namespace {

// Larger pictures could not be told apart from smaller ones by the callers, which keep
// 16 bits of each side.
constexpr int kMaxSide = 65535;

struct TjDestroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

JpegPixels ReadJpegFromMemory(const std::vector<uint8_t>& bytes) {
    JpegPixels out;
    const std::unique_ptr<void, TjDestroy> handle(tjInitDecompress());
    if (!handle || bytes.empty()) return out;
    // TurboJPEG takes the buffer as non-const but only reads it.
    auto* data = const_cast<unsigned char*>(bytes.data());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    if (tjDecompressHeader2(handle.get(), data, bytes.size(), &width, &height, &subsampling) != 0 ||
        width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return out;
    }
    out.bgr.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
    out.ok = tjDecompress2(handle.get(), data, bytes.size(), out.bgr.data(), width, 0, height,
                           TJPF_BGR, TJFLAG_ACCURATEDCT) == 0;
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    return out;
}

}  // namespace ovra::zenkard
