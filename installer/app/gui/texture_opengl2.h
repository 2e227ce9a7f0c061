// A texture of the OpenGL 2 device: RGBA storage, 8 bits per channel, whatever layout the
// program hands in.
#pragma once

#include <cstdint>

#include "installer/app/gui/texture.h"

namespace ovra::zenkard {

class TextureOpenGL2 final : public Texture {
public:
    // Takes over the OpenGL texture name; logs the new texture's size.
    TextureOpenGL2(IGraphicsDevice& device, uint32_t width, uint32_t height, TextureFormat format,
                   uint32_t name);
    // The name is released after the next Present, when no queued frame draws with it.
    ~TextureOpenGL2() override;

    bool Update(const void* pixels) override;
    // The OpenGL texture name.
    ImTextureID GetHandle() const override;

private:
    uint32_t name_;
};

// The OpenGL pixel format of a layout (RGBA for an unknown value) and the row alignment
// its uploads use.
uint32_t GlPixelFormat(TextureFormat format);
int32_t GlUnpackAlignment(TextureFormat format);

}  // namespace ovra::zenkard
