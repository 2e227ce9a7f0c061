#include "installer/ui/frame_window.h"

#include <imgui_internal.h>

#include <cmath>

namespace ovra::zenkard::ui {

namespace {

constexpr ImU32 kSlate = 0xFF4E3D30;
constexpr ImU32 kDim = 0x7F1F1409;

bool Differs(ImVec2 a, ImVec2 b) {
    return std::fabs(a.x - b.x) >= FLT_EPSILON || std::fabs(a.y - b.y) >= FLT_EPSILON;
}

void PushColour(ImGuiCol index, ImU32 colour) {
    // Pushed as the packed colour itself: the style's alpha is not applied.
    ImGui::PushStyleColor(index, ImGui::ColorConvertU32ToFloat4(colour));
}

}  // namespace

FrameStyleScope::FrameStyleScope(const FrameWindowOptions& options) {
    FontTableStack::Push(options.fonts != nullptr ? *options.fonts : FontTable{});
    PushColour(ImGuiCol_Border, kSlate);
    PushColour(ImGuiCol_WindowBg, kSlate);
    PushColour(ImGuiCol_ScrollbarBg, 0x00FFFFFF);
    PushColour(ImGuiCol_ScrollbarGrab, 0xFFB6AA9E);
    PushColour(ImGuiCol_ScrollbarGrabHovered, 0xFFFFFFFF);
    PushColour(ImGuiCol_ScrollbarGrabActive, 0xFFFFFFFF);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 12.0f);
    PushColour(ImGuiCol_ResizeGrip, kSlate);
    PushColour(ImGuiCol_ResizeGripActive, kSlate);
    PushColour(ImGuiCol_ResizeGripHovered, kSlate);
    PushColour(ImGuiCol_NavWindowingDimBg, kDim);
    PushColour(ImGuiCol_ModalWindowDimBg, kDim);
    fontPushed_ = FontScope(options.font).Pushed();
    PushColour(ImGuiCol_Text, options.textColour);
}

FrameStyleScope::~FrameStyleScope() {
    ImGui::PopStyleColor();
    if (fontPushed_) ImGui::PopFont();
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(6);
    ImGui::PopStyleColor(6);
    FontTableStack::Pop();
}

namespace {

// The native window is the frame: the ImGui window covers it, never smaller than the
// frame's size. The window system places the native window.
void PlaceOverNativeWindow(FrameWindowOptions& options) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos, ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(
        ImVec2(ImMax(viewport->Size.x, options.size.x), ImMax(viewport->Size.y, options.size.y)),
        ImGuiCond_Always);
    if (options.centreOnNextFrame != nullptr) *options.centreOnNextFrame = false;
}

void Remember(FrameWindowRecord& record) {
    const ImVec2 size = ImGui::GetWindowSize();
    if (Differs(size, record.lastSize)) record.lastSize = size;
    const ImVec2 position = ImGui::GetWindowPos();
    if (Differs(position, record.lastPosition)) record.lastPosition = position;
}

void InsideFrame(FrameWindowOptions& options, IWindow& window, bool visible,
                 const std::function<void()>& regions) {
    const NativeWindowHandle handle = window.GetHandle();
    if (handle == nullptr) return;
    if (options.nativeHandle != nullptr) *options.nativeHandle = handle;
    FrameWindowRecord& record = *options.record;
    if (!visible) {
        record.visibleLastFrame = false;
        return;
    }
    regions();
    Remember(record);
    if (!record.visibleLastFrame && options.show) options.show();
    record.visibleLastFrame = true;
}

}  // namespace

void DrawFrameWindow(FrameWindowOptions& options, IWindow& window,
                     const std::function<void()>& regions) {
    // No layout groups outside the frame: a group there would open ImGui's implicit debug
    // window over the frame.
    FrameStyleScope outer(options);
    FrameStyleScope inner(options);
    PlaceOverNativeWindow(options);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, options.size);
    bool open = true;
    const bool visible = ImGui::Begin(options.name, &open, kFrameWindowFlags);
    InsideFrame(options, window, visible, regions);
    // The window system's close request reaches the dialog through the GUI shell's frame
    // loop, which takes it from the window; here only the frame's own close acts.
    if (!open && options.close) options.close();
    ImGui::End();
    ImGui::PopStyleVar();
}

}  // namespace ovra::zenkard::ui
