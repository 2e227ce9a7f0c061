// The ImGui renderer back-end over ImGui's own OpenGL 2 back-end.
#pragma once

#include <memory>

#include "installer/app/gui/imgui_backends.h"

namespace ovra::zenkard {

class ImGuiRenderOpenGL2 final : public IRenderer {
public:
    // Needs a current ImGui context and OpenGL context.
    static std::unique_ptr<ImGuiRenderOpenGL2> Create();
    ~ImGuiRenderOpenGL2() override;
    ImGuiRenderOpenGL2(const ImGuiRenderOpenGL2&) = delete;
    ImGuiRenderOpenGL2& operator=(const ImGuiRenderOpenGL2&) = delete;

    // Makes ImGui's font texture on the first frame.
    void NewFrame() override;
    void RenderDrawData(ImDrawData* drawData) override;

private:
    ImGuiRenderOpenGL2() = default;
};

}  // namespace ovra::zenkard
