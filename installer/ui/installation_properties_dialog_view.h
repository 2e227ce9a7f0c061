// The installer window's one view: draws the dialog state once per frame inside the frame
// window (backdrop, current page and popups, product logo, top controls, foreground) and
// posts the user's actions as events.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "installer/app/event_queuer.h"
#include "installer/app/gui/window.h"
#include "installer/app/installation_properties_dialog_state.h"
#include "installer/ui/frame_window.h"
#include "installer/ui/popups/popup.h"
#include "installer/ui/widgets/animation.h"
#include "installer/ui/widgets/widget_options.h"

namespace ovra::zenkard {

class GUIContext;
class IGraphicsDevice;
class Texture;

class IView {
public:
    virtual ~IView() = default;
    virtual void Draw() = 0;
};

class InstallationPropertiesDialogView : public IView {
public:
    // Keeps the three; touches neither the state nor the event system.
    InstallationPropertiesDialogView(EventQueuer queuer, GUIContext* guiContext,
                                     const InstallationPropertiesDialogState* state);
    // Releases the textures (spaceman, logo, glow), each deferred by its device.
    ~InstallationPropertiesDialogView() override;
    InstallationPropertiesDialogView(const InstallationPropertiesDialogView&) = delete;
    InstallationPropertiesDialogView& operator=(const InstallationPropertiesDialogView&) = delete;

    // One frame of the window from the state, inside the ImGui frame; nothing without a GUI
    // context. While the state is not visible nothing is drawn and the native window is
    // hidden (unmapped); it is shown again, raised and focused, once the state is visible.
    // Main thread, under the UI mutex.
    void Draw() override;

    // The pages and popups, drawn inside the "Content" region.
    void DrawPreferencesPage();
    void DrawInstallProgressPage();
    void DrawNewVersionPage();
    void DrawFailPage();
    void DrawPopups();
    // The finished page's reading link; sets pageHover while either part is hovered.
    void DrawReadingLink(bool& pageHover);
    void DrawFinishButton();
    // The preferences page's folder row in a region of that size at the cursor: the folder
    // icon, and the path as text or, while the state asks for it, as an editable field.
    void DrawInstallPathRow(ImVec2 size, ui::ItemState itemState);

    // Makes the spaceman texture on first use (again on each call while it cannot be made).
    void LoadSpacemanLogo();
    // Makes the glow texture when there is none.
    void CreateBackgroundTexture();
    // The backdrop region "Background" with the animated glow.
    void DrawBackgroundRegion(ui::AnimationState& state, float rounding, ImTextureID texture);
    // The glow over the current window, advancing the state; also behind the popups.
    void DrawAnimatedBackground(ui::AnimationState& state, float rounding, ImTextureID texture);
    // The region with the product logo, made from the compiled-in picture on first use.
    void DrawProductLogo(std::unique_ptr<Texture>& holder, IGraphicsDevice& device, ImVec2 margin,
                         ImVec2 align, ImVec2 size, const char* name);
    // Dims everything drawn before it while a popup is open.
    void DrawForegroundRegion(float rounding, const char* name);

    // Options of one background image.
    struct BackgroundImage {
        std::array<uint8_t, 4> tint;
        ImVec2 uv0;
        ImVec2 uv1;
        float rounding = 0.0f;
        ImVec2 size;
        ImVec2 position;
        ImTextureID texture = nullptr;
        const char* name = "";
    };
    // One image item at its position; the cursor stays where it was. No texture: no item.
    void DrawBackgroundImage(const BackgroundImage& image);

    // Read by the pages and by tests.
    const InstallationPropertiesDialogState& State() const { return *state_; }
    const ui::FrameWindowRecord& FrameRecord() const { return frameRecord_; }
    std::array<ui::AnimationState, 4>& Animations() { return animations_; }
    char* PathBuffer() { return pathBuffer_.data(); }
    size_t PathBufferSize() const { return pathBuffer_.size(); }

private:
    std::function<void()> MinimiseAction();
    std::function<void()> CloseAction();
    std::function<void()> ShowAction();
    // Hides the native window the view has shown.
    void HideNativeWindow();
    void DrawRegions(const std::function<void()>& minimise, const std::function<void()>& close);
    void DrawContentRegion();
    // Draws a popup's drifting picture with the popup's own animation record.
    std::function<void()> PopupBackground(ui::AnimationState& state);

    EventQueuer queuer_;
    GUIContext* guiContext_;
    const InstallationPropertiesDialogState* state_;
    ui::FrameWindowRecord frameRecord_;
    // Background, popup of path issues, cancel popup, progress page's feature list.
    std::array<ui::AnimationState, 4> animations_{};
    std::unique_ptr<Texture> glowTexture_;
    std::unique_ptr<Texture> productLogoTexture_;
    std::unique_ptr<Texture> spacemanTexture_;
    NativeWindowHandle nativeWindow_ = nullptr;
    ImVec2 centringPivot_{0.5f, 0.5f};
    bool centreOnNextFrame_ = true;
    std::array<char, 4096> pathBuffer_{};
    bool pathInputFocus_ = false;
    bool finishPage_ = false;
    bool readingLinkHover_ = false;
    ui::WindowState pathIssuePopupWindow_;
    ui::WindowState closePopupWindow_;
};

}  // namespace ovra::zenkard
