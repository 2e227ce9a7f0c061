// Pictures in the window: decoded images turned into textures once, and image items drawn
// from a texture holder (an empty item of the same size while there is no texture).
//
//   ui::UploadTexture(holder, image, device);   // once; later calls do nothing
//   ui::DrawImage("logo", holder, ImVec2(155, 30));
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "installer/app/gui/graphics_device.h"
#include "installer/app/gui/image_decoder.h"
#include "installer/app/gui/texture.h"

namespace ovra::zenkard::ui {

// Red, green, blue, alpha.
using Tint = std::array<uint8_t, 4>;

// The texture layout for an image layout: RGB, RGBA, BGR, BGRA alike; anything else RGBA.
TextureFormat TextureFormatOf(ImageFormat format);

// When the holder is empty: a texture of the image's size and layout with one mip level,
// filled with its pixels. Does nothing when the holder holds a texture. One layout item.
void UploadTexture(std::unique_ptr<Texture>& holder, const Image& image, IGraphicsDevice& device);

// Decodes PNG (or JPEG) bytes and uploads them into an empty holder; an undecodable picture
// leaves the holder empty (the decoder logs why). One layout item.
void LoadPngTexture(std::vector<uint8_t> bytes, std::unique_ptr<Texture>& holder,
                    IGraphicsDevice& device);

// The image item "name" of that size at the cursor, the whole texture untinted; an empty
// item of the same size when there is no texture or its handle is null.
void DrawImage(const char* name, const std::unique_ptr<Texture>& holder, ImVec2 size);
// The same at a window-local position; the cursor is back where it was afterwards.
void DrawImageAt(const char* name, const std::unique_ptr<Texture>& holder, ImVec2 position,
                 ImVec2 size);

// An item that only takes up the size.
void LayoutGroup(ImVec2 size);

// The textured quad from the screen position to position + size on the current window's
// draw list.
void RenderImage(ImTextureID texture, ImVec2 screenPosition, ImVec2 size, ImVec2 uv0, ImVec2 uv1,
                 Tint tint);
// The same with rounded corners (0: a plain rectangle).
void RenderImageRounded(ImTextureID texture, ImVec2 screenPosition, ImVec2 size, ImVec2 uv0,
                        ImVec2 uv1, Tint tint, float rounding);

}  // namespace ovra::zenkard::ui
