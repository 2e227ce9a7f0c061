// Test context of the dialog view: the null back-ends with a window and a graphics device
// that note what the view asks of them, the frame's fonts (text 32, icons 18 and 24), the
// event bus and the logic queue, the view state and the view; one call draws one frame.
#pragma once

#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "installer/app/event_system.h"
#include "installer/app/gui/gui_context.h"
#include "installer/app/gui/null_backends.h"
#include "installer/app/gui/ui_font.h"
#include "installer/app/installation_properties_dialog_state.h"
#include "installer/app/task_queue.h"
#include "installer/ui/installation_properties_dialog_view.h"

namespace ovra::zenkard::testing {

// The null window, noting the actions and answering with a handle and a close request the
// test sets.
class RecordingWindow final : public IWindow {
public:
    int iconified = 0;
    int shown = 0;
    int hidden = 0;
    NativeWindowHandle handle = this;
    bool closeRequested = false;

    void Show(NativeWindowHandle) override {}
    void Hide(NativeWindowHandle) override { ++hidden; }
    bool IsIconified(NativeWindowHandle) override { return false; }
    void RequestAttention(NativeWindowHandle) override {}
    bool IsVSyncEnabled() override { return false; }
    int32_t GetRefreshRate() override { return 0; }
    bool ShouldClose() override { return closeRequested; }
    bool TakeCloseRequest() override { return std::exchange(closeRequested, false); }
    void PollEvents() override {}
    void WaitEvents() override {}
    void PostEmptyEvent() override {}
    const KeyMapper& GetKeyMapper() override { return NullKeyMapper::Instance(); }
    void Iconify(NativeWindowHandle) override { ++iconified; }
    void ToggleFullScreen(NativeWindowHandle, bool) const override {}
    void SetOpacity(NativeWindowHandle, float) override {}
    void ShowAndFocus(NativeWindowHandle) override { ++shown; }
    bool RequestAttentionIfIconified(NativeWindowHandle) override { return false; }
    void SetAlwaysOnTop(NativeWindowHandle) override {}
    void SetWindowRect(NativeWindowHandle, int32_t, int32_t, int32_t, int32_t) override {}
    NativeWindowHandle GetHandle() override { return handle; }
    void SetIcon(NativeWindowHandle, const void*, int32_t, int32_t) override {}
    void OnContextDestroy() override {}
};

// The null device, noting each texture it makes.
class RecordingDevice final : public IGraphicsDevice {
public:
    struct Made {
        uint32_t width;
        uint32_t height;
        TextureFormat format;
        uint32_t mipLevels;
    };
    std::vector<Made> made;

    void Clear(const ImVec4&) override {}
    std::unique_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, TextureFormat format,
                                           uint32_t mipLevels) override;
    void Present() override {}

private:
    GraphicsDeviceNull null_;
};

class ViewTestContext {
public:
    ViewTestContext();
    // Loads these fonts of the installer's set too (a page's own sizes and weights).
    explicit ViewTestContext(const std::vector<ui::Font>& extraFonts);
    ~ViewTestContext();

    // One frame: the platform's and ImGui's NewFrame, the view's Draw, Render.
    void Frame();
    void Frames(int count);
    // A left click there: two frames see the mouse arrive, one the press, one the release.
    void Click(ImVec2 at);
    // One frame that draws with the given call in place of the context's own view.
    void FrameWith(const std::function<void()>& draw);
    // Runs the queued tasks (the posted events) now; returns how many close clicks arrived.
    int RunPostedEvents();

    std::vector<ImDrawVert> Vertices() const { return vertices_; }
    bool Drew(ImU32 colour) const;

    EventSystem bus;
    task_queue::TaskQueueSystem queue;
    InstallationPropertiesDialogState state;
    RecordingWindow* window = nullptr;
    RecordingDevice* device = nullptr;
    std::unique_ptr<GUIContext> gui;
    std::unique_ptr<InstallationPropertiesDialogView> view;

private:
    ui::FontSet fonts_;
    std::unique_ptr<EventConnector> connector_;
    int cancelClicks_ = 0;
    std::vector<ImDrawVert> vertices_;
};

// Whether the last frame drew an active ImGui window whose name holds the text.
bool HasWindow(const std::string& part);

}  // namespace ovra::zenkard::testing
