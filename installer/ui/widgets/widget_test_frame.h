// Test frames for widgets: an ImGui context on the null back-ends with the installer's
// fonts, one 800 x 700 window per frame, input given through ImGui's IO between frames,
// and the frame's draw commands to inspect.
#pragma once

#include <imgui.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "installer/app/gui/imgui_context.h"
#include "installer/app/gui/null_backends.h"
#include "installer/app/gui/ui_font.h"

namespace ovra::zenkard::testing {

// An axis-aligned box of draw-list vertices.
struct Box {
    ImVec2 min;
    ImVec2 max;
};

// One draw command of the last frame: its clip rectangle and its vertices.
struct DrawCommand {
    ImVec4 clip;
    std::vector<ImDrawVert> vertices;
};

class WidgetTestFrame {
public:
    WidgetTestFrame();
    ~WidgetTestFrame();

    // The installer's text faces are loaded in the sizes 14, 16 and 32, weight 400.
    // One frame: the body draws inside the test window "Widgets" (800 x 700 at (0, 0), no
    // padding, no spacing, no borders) with the font table pushed and ui::Font {"Maison Neue", 16,
    // 400} current.
    void Frame(const std::function<void()>& body);
    // Frames until ImGui has settled its windows (a new window is hidden on its first).
    void Frames(int count, const std::function<void()>& body);

    void MoveMouse(ImVec2 position);
    void SetMouseDown(bool down);
    void SetKeyDown(ImGuiKey key, bool down);
    void TypeCharacters(const char* utf8);

    // Vertices of the last frame, over every draw list.
    std::vector<ImDrawVert> Vertices() const;
    const std::vector<DrawCommand>& Commands() const { return lastCommands_; }
    // How many of the last frame's vertices have that colour.
    int CountOf(ImU32 colour) const;
    // Box of the last frame's vertices of that colour; empty when there are none.
    std::optional<Box> BoxOf(ImU32 colour) const;
    bool Drew(ImU32 colour) const { return BoxOf(colour).has_value(); }

    const std::vector<ui::LoadedFont>& Fonts() const { return context_->GetFonts(); }
    ImFont* FontOf(const ui::Font& font) const;

private:
    ui::FontSet fontSet_;
    std::unique_ptr<ImGuiContextNull> context_;
    ImGuiPlatformNull platform_;
    std::vector<ImDrawVert> lastVertices_;
    std::vector<DrawCommand> lastCommands_;
};

}  // namespace ovra::zenkard::testing
