/*
 * Turns the dialog state into one ImGui frame and keeps the native window in step with the state's
 * visibility. Draw either hides the window and stops, or fills the frame options and lets
 * ui::DrawFrameWindow call back into DrawRegions, which paints from back to front. The state is
 * only read here: it picks the page on every frame, and the close control answers by emitting an
 * event. The frame record and the native handle are members because they carry what one frame
 * learned to the next.
 */
#include "installer/ui/installation_properties_dialog_view.h"

#include <imgui_internal.h>

#include "installer/app/events.h"
#include "installer/app/gui/gui_context.h"
#include "installer/ui/embedded_pictures.h"
#include "installer/ui/form_top_controls.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/image.h"
#include "installer/ui/widgets/layout_item.h"

namespace ovra::zenkard {

namespace {

// ImGui identifies a window by its name, so this title is also the key to the window's stored
// state.
constexpr char kWindowName[] = "Установка KvetAdmin";
constexpr ImGuiWindowFlags kContentFlags = 0x3B;
constexpr ImGuiWindowFlags kForegroundFlags = ImGuiWindowFlags_NoScrollWithMouse;
// The top byte is the alpha: 0x7F is 127 of 255, so about half of what lies below shows through.
constexpr ImU32 kDim = 0x7F1F1409;

}  // namespace

InstallationPropertiesDialogView::InstallationPropertiesDialogView(
    EventQueuer queuer, GUIContext* guiContext, const InstallationPropertiesDialogState* state)
    : queuer_(queuer), guiContext_(guiContext), state_(state) {}

// The header only forward-declares Texture, so the destructor has to stand where the type is
// complete for unique_ptr to delete it.
InstallationPropertiesDialogView::~InstallationPropertiesDialogView() {
    spacemanTexture_.reset();
    productLogoTexture_.reset();
    glowTexture_.reset();
}

// The handle is read when the click runs, not when the callback is made. The callback holds a
// plain this and must not outlive the view.
std::function<void()> InstallationPropertiesDialogView::MinimiseAction() {
    return [this] { guiContext_->window->Iconify(nativeWindow_); };
}

std::function<void()> InstallationPropertiesDialogView::CloseAction() {
    // During an installation the controller asks before cancelling.
    return [this] { queuer_.Emit<events::CancelInstallClicked>(); };
}

std::function<void()> InstallationPropertiesDialogView::ShowAction() {
    return [this] {
        if (nativeWindow_ != nullptr) guiContext_->window->ShowAndFocus(nativeWindow_);
    };
}

void InstallationPropertiesDialogView::HideNativeWindow() {
    // Only a window this view showed; the next visible frame shows it again.
    if (nativeWindow_ == nullptr || !frameRecord_.visibleLastFrame) return;
    guiContext_->window->Hide(nativeWindow_);
    // Later hidden frames now return at the check above, so three of them in a row give one Hide
    // call.
    frameRecord_.visibleLastFrame = false;
}

void InstallationPropertiesDialogView::Draw() {
    // Without a GUI context (a dialog controller made without a window) there is no frame.
    if (guiContext_ == nullptr) return;
    if (!state_->visible) {
        // Left on the screen, the window would be an empty frame without a close of its own.
        HideNativeWindow();
        return;
    }
    ui::FrameWindowOptions options;
    options.fonts = &guiContext_->interfaceContext->GetFonts();
    options.font = ui::Font{"Maison Neue", 32, 400, 1.0f};
    options.textColour = 0xFFFFFFFF;
    options.name = kWindowName;
    options.size = ImVec2(800, 700);
    options.record = &frameRecord_;
    options.nativeHandle = &nativeWindow_;
    options.centreOnNextFrame = &centreOnNextFrame_;
    options.centringPivot = centringPivot_;
    options.minimise = MinimiseAction();
    options.close = CloseAction();
    options.show = ShowAction();
    // The lambda captures options by reference, so it is good only during this call. It gives the
    // top controls the same two callbacks as the frame.
    ui::DrawFrameWindow(options, *guiContext_->window,
                        [&] { DrawRegions(options.minimise, options.close); });
}

void InstallationPropertiesDialogView::DrawRegions(const std::function<void()>& minimise,
                                                   const std::function<void()>& close) {
    CreateBackgroundTexture();
    // The handle is read after the attempt to make the glow; if there is still no texture, null is
    // passed.
    DrawBackgroundRegion(animations_[0], 0.0f, glowTexture_ ? glowTexture_->GetHandle() : nullptr);
    DrawContentRegion();
    DrawProductLogo(productLogoTexture_, *guiContext_->graphicsDevice, ImVec2(40, 36), ImVec2(0, 0),
                    ImVec2(200, 50), "ProductLogo");
    ui::FormTopControls::Options controls;
    controls.name = "FormTopControls";
    // Aligned to the right edge: in the 800 wide window the region starts at x 800 - 40 - 72 =
    // 688.
    controls.align = ImVec2(1.0f, 0.0f);
    controls.margin = ImVec2(40, 40);
    controls.size = ImVec2(72, 24);
    controls.showMinimise = true;
    controls.showClose = true;
    controls.minimise = minimise;
    controls.close = close;
    ui::FormTopControls::Draw(controls);
    DrawForegroundRegion(0.0f, "Foreground");
}

void InstallationPropertiesDialogView::DrawContentRegion() {
    const ImVec2 max = ImGui::GetContentRegionMax();
    const ImVec2 cursor = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(40, 40));
    ui::LayoutItem([&] {
        ui::PosScope scope(ImGui::GetCursorPos(), true);
        ui::LayoutItem([&] {
            // A margin of 40 on each side takes off 80: a maximum of 800 x 700 gives a region of
            // 720 x 620.
            if (ImGui::BeginChild("Content", ImVec2(max.x - 80, max.y - 80), true, kContentFlags)) {
                switch (state_->page) {
                    case InstallationPropertiesDialogState::Preferences:
                        DrawPreferencesPage();
                        break;
                    case InstallationPropertiesDialogState::UpdateOffer:
                        DrawNewVersionPage();
                        break;
                    case InstallationPropertiesDialogState::Progress:
                    case InstallationPropertiesDialogState::Finished:
                        DrawInstallProgressPage();
                        break;
                    case InstallationPropertiesDialogState::Failure:
                        DrawFailPage();
                        break;
                    default:
                        break;
                }
                // Runs after the page and inside the same child window, whichever page is current.
                DrawPopups();
            }
            // ImGui wants EndChild even when BeginChild returned false, so it stands outside the
            // condition.
            ImGui::EndChild();
        });
    });
    ImGui::SetCursorPos(cursor);
}

void InstallationPropertiesDialogView::LoadSpacemanLogo() {
    if (spacemanTexture_) return;
    ui::LoadPngTexture(SpacemanPng(), spacemanTexture_, *guiContext_->graphicsDevice);
}

void InstallationPropertiesDialogView::DrawForegroundRegion(float rounding, const char* name) {
    ui::LayoutItem([&] {
        const ImVec2 size = ImGui::GetWindowSize();
        // The null id with AnyPopupId matches a popup of any name. Returning here, before the
        // pushes below, keeps ImGui's style stacks balanced.
        if (!ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) return;
        // The region dims instead of ImGui's own dimming behind the modal popup.
        GImGui->DimBgRatio = 0.0f;
        const ImVec2 cursor = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(0, 0));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, kDim);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, rounding);
        ui::ChildRegion(name, size, kForegroundFlags, [] {});
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
        ImGui::SetCursorPos(cursor);
    });
}

}  // namespace ovra::zenkard
