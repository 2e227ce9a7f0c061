// A texture that a graphics device made: its size, its pixel layout and the ImGui id under
// which ImGui's image drawing finds it.
#pragma once

#include <imgui.h>

#include <cstdint>

namespace ovra::zenkard {

class IGraphicsDevice;

// Pixel layout of texture data, 8 bits per channel.
enum class TextureFormat : uint8_t { RGBA = 0, BGRA = 1, RGB = 2, BGR = 3 };

class Texture {
public:
    Texture(IGraphicsDevice& device, uint32_t width, uint32_t height, TextureFormat format)
        : device_(device), width_(width), height_(height), format_(format) {}
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Replaces the whole picture: width x height pixels in the texture's format, rows one
    // after the other. False when the device refused the data.
    virtual bool Update(const void* pixels) = 0;
    // The id passed to ImGui's image drawing; never null for a live texture.
    virtual ImTextureID GetHandle() const = 0;
    virtual ~Texture() = default;

    IGraphicsDevice& GetDevice() const { return device_; }
    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }
    TextureFormat GetFormat() const { return format_; }

private:
    IGraphicsDevice& device_;
    uint32_t width_;
    uint32_t height_;
    TextureFormat format_;
};

}  // namespace ovra::zenkard
