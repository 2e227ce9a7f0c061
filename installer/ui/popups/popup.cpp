/*
 * Opens and draws one popup window per call, meant to be repeated every frame. Popup::Draw pushes
 * the popup style, DrawWindow opens the window if needed and lets PopupFrame fill it, and the
 * style is popped afterwards. What must survive between frames, the focus flag and the last size
 * and position, lives in the caller's WindowState.
 */
#include "installer/ui/popups/popup.h"

#include <imgui_internal.h>

#include <cfloat>

#include "installer/ui/widgets/layout_item.h"

namespace ovra::zenkard::ui {

namespace {

constexpr ImU32 kSlate = 0xFF4E3D30;
// NoTitleBar, NoResize, NoScrollbar, NoScrollWithMouse, NoCollapse, NoBackground (the card
// is drawn by the frame), NoSavedSettings, AlwaysUseWindowPadding.
constexpr ImGuiWindowFlags kPopupFlags = 0x101BB;

// The popup's style for the duration of the window; undone in reverse order.
class PopupScope {
public:
    explicit PopupScope(ImVec2 minimumSize) {
        ImGui::PushStyleColor(ImGuiCol_Text, 0xFFFFFFFFu);
        ImGui::PushStyleColor(ImGuiCol_Border, kSlate);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, kSlate);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0x00FFFFFFu);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, 0xFFB6AA9Eu);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, 0xFFFFFFFFu);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, 0xFFFFFFFFu);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 12.0f);
        ImGui::PushStyleColor(ImGuiCol_ResizeGrip, kSlate);
        ImGui::PushStyleColor(ImGuiCol_ResizeGripActive, kSlate);
        ImGui::PushStyleColor(ImGuiCol_ResizeGripHovered, kSlate);
        ImGui::PushStyleColor(ImGuiCol_NavWindowingDimBg, 0x7F1F1409u);
        ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, 0x7F1F1409u);
        ImGui::PushStyleColor(ImGuiCol_PopupBg, kSlate);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, minimumSize);
    }
    // The counts mirror the constructor's runs backwards: 1 variable, 6 colours, 6 variables, 7
    // colours. A push added there needs its pop here, or the style leaks into the rest of the
    // frame.
    ~PopupScope() {
        ImGui::PopStyleVar(1);
        ImGui::PopStyleColor(6);
        ImGui::PopStyleVar(6);
        ImGui::PopStyleColor(7);
    }
    // A copy would pop the same entries a second time.
    PopupScope(const PopupScope&) = delete;
    PopupScope& operator=(const PopupScope&) = delete;
};

bool Differs(ImVec2 a, ImVec2 b) {
    return ImFabs(a.x - b.x) >= FLT_EPSILON || ImFabs(a.y - b.y) >= FLT_EPSILON;
}

void DrawWindow(const PopupOptions& options) {
    WindowState& state = *options.window;
    if (ImGui::IsPopupOpen(options.name, 0)) {
        ImGui::SetNextWindowSize(options.size, 0);
    } else {
        // Cleared on every opening, so a reopened popup asks for keyboard focus again. While
        // another popup blocks the opening, this branch runs each frame and so does onOpen.
        state.focusGiven = false;
        ImGui::OpenPopup(options.name, ImGuiPopupFlags_NoOpenOverExistingPopup);
        // Running a local copy keeps the callable alive even if it replaces the one in the
        // caller's options. An empty one would throw.
        const std::function<void()> onOpen = options.onOpen;
        onOpen();
    }
    bool open = true;
    // Only the modal variant receives the open flag, so a plain popup never reaches the onClose
    // call below.
    const bool begun = options.modal ? ImGui::BeginPopupModal(options.name, &open, kPopupFlags)
                                     : ImGui::BeginPopup(options.name, kPopupFlags);
    if (begun) {
        // Popups live inside the installer frame: the card is drawn from the first frame on,
        // and ImGui gives the modal window focus itself.
        PopupFrame::Draw(options);
        // Set after the card is drawn, because the button row reads the flag to decide on the
        // focus request.
        state.focusGiven = true;
        if (Differs(ImGui::GetWindowSize(), state.lastSize))
            state.lastSize = ImGui::GetWindowSize();
        if (Differs(ImGui::GetWindowPos(), state.lastPosition)) {
            state.lastPosition = ImGui::GetWindowPos();
        }
        ImGui::EndPopup();
    }
    // Runs after EndPopup, so the callback is outside the popup's window, though still under the
    // pushed style.
    if (!open) {
        const std::function<void()> onClose = options.onClose;
        onClose();
    }
}

}  // namespace

void Popup::Draw(const PopupOptions& options) {
    LayoutItem([&] {
        LayoutItem([&] {
            PopupScope scope(options.size);
            LayoutItem([&] { DrawWindow(options); });
        });
    });
}

}  // namespace ovra::zenkard::ui
