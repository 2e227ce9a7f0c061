// The ImGui platform back-end (input and display size) and renderer back-end (draw data
// to pixels). Each shuts its ImGui back-end down when destroyed.
#pragma once

#include <imgui.h>

namespace ovra::zenkard {

class IPlatform {
public:
    virtual ~IPlatform() = default;
    // Prepares ImGui's input and display size for the next frame.
    virtual void NewFrame() = 0;
};

class IRenderer {
public:
    virtual ~IRenderer() = default;
    virtual void NewFrame() = 0;
    virtual void RenderDrawData(ImDrawData* drawData) = 0;
};

}  // namespace ovra::zenkard
