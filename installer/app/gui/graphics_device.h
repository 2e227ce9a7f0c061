// The graphics device: clears and presents the window's frames and makes textures.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "installer/app/gui/texture.h"

namespace ovra::zenkard {

class IGraphicsDevice {
public:
    // Work that must wait until the frame that still uses a resource has been presented
    // (textures queue the release of their native data here). The frame loop runs the
    // tasks in order after each Present and empties the list; tasks still queued when the
    // device is destroyed are dropped unrun, since their resources die with the device.
    using DeferredTasks = std::vector<std::function<void()>>;

    virtual ~IGraphicsDevice() = default;

    // Fills the frame with a straight RGBA colour, channels 0 to 1.
    virtual void Clear(const ImVec4& color) = 0;
    // A new texture of that size and layout; its pixels are undefined until Update.
    virtual std::unique_ptr<Texture> CreateTexture(uint32_t width, uint32_t height,
                                                   TextureFormat format, uint32_t mipLevels) = 0;
    // Shows the finished frame.
    virtual void Present() = 0;

    DeferredTasks& GetDeferredTasks() { return deferredTasks_; }

private:
    DeferredTasks deferredTasks_;
};

}  // namespace ovra::zenkard
