// The graphics device over OpenGL 2 (fixed function, entry points through GLEW), drawing
// into the GLFW window whose context is current on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "installer/app/gui/graphics_device.h"
#include "installer/app/gui/window_glfw.h"

namespace ovra::zenkard {

class GraphicsDeviceOpenGL2 final : public IGraphicsDevice {
public:
    // Null, after "Error: <reason>" on the standard error stream, when GLEW cannot load
    // the entry points. The window outlives the device.
    static std::unique_ptr<GraphicsDeviceOpenGL2> Create(WindowGLFW& window);

    // The colour is premultiplied by its alpha before clearing.
    void Clear(const ImVec4& color) override;
    // Mip levels 1: one level; 0: a full chain built by OpenGL; n: levels up to n.
    std::unique_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, TextureFormat format,
                                           uint32_t mipLevels) override;
    // Waits for the GPU, then swaps the window's buffers.
    void Present() override;

private:
    explicit GraphicsDeviceOpenGL2(WindowGLFW& window) : window_(&window) {}

    WindowGLFW* window_;
};

}  // namespace ovra::zenkard
