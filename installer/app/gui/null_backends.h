// Back-ends that draw nowhere: the same frame loop runs with them without a display.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "installer/app/gui/graphics_device.h"
#include "installer/app/gui/imgui_backends.h"
#include "installer/app/gui/text_clipboard.h"
#include "installer/app/gui/texture.h"
#include "installer/app/gui/window.h"

namespace ovra::zenkard {

// Knows no key codes; one object for the process (NullKeyMapper::Instance).
class NullKeyMapper final : public KeyMapper {
public:
    static const NullKeyMapper& Instance();
    std::optional<uint8_t> FromNative(int32_t) const override { return std::nullopt; }
    std::optional<int32_t> ToNative(uint8_t) const override { return std::nullopt; }
};

class WindowNull final : public IWindow {
public:
    void Show(NativeWindowHandle) override {}
    void Hide(NativeWindowHandle) override {}
    bool IsIconified(NativeWindowHandle) override { return false; }
    void RequestAttention(NativeWindowHandle) override {}
    bool IsVSyncEnabled() override { return false; }
    int32_t GetRefreshRate() override { return 0; }
    bool ShouldClose() override { return false; }
    bool TakeCloseRequest() override { return false; }
    void PollEvents() override {}
    // Returns on PostEmptyEvent, a spurious wake-up or after one second, whichever comes
    // first, so a waiting frame loop still makes a frame a second.
    void WaitEvents() override;
    void PostEmptyEvent() override;
    const KeyMapper& GetKeyMapper() override { return NullKeyMapper::Instance(); }
    void Iconify(NativeWindowHandle) override {}
    void ToggleFullScreen(NativeWindowHandle, bool) const override {}
    void SetOpacity(NativeWindowHandle, float) override {}
    void ShowAndFocus(NativeWindowHandle) override {}
    bool RequestAttentionIfIconified(NativeWindowHandle window) override;
    void SetAlwaysOnTop(NativeWindowHandle) override {}
    void SetWindowRect(NativeWindowHandle, int32_t, int32_t, int32_t, int32_t) override {}
    NativeWindowHandle GetHandle() override { return this; }
    void SetIcon(NativeWindowHandle, const void*, int32_t, int32_t) override {}
    void OnContextDestroy() override {}

private:
    std::mutex mutex_;
    std::condition_variable wake_;
};

class TextureNull final : public Texture {
public:
    // Logs the new texture's size.
    TextureNull(IGraphicsDevice& device, uint32_t width, uint32_t height, TextureFormat format);
    bool Update(const void*) override { return true; }
    ImTextureID GetHandle() const override {
        return const_cast<ImTextureID>(static_cast<const void*>(this));
    }
};

class GraphicsDeviceNull final : public IGraphicsDevice {
public:
    void Clear(const ImVec4&) override {}
    // The mip levels are ignored.
    std::unique_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, TextureFormat format,
                                           uint32_t mipLevels) override;
    void Present() override {}
};

class TextClipboardNull final : public ITextClipboard {
public:
    bool SetText(const char*) override { return false; }
    std::optional<std::string> GetText() override { return std::nullopt; }
};

class ImGuiPlatformNull final : public IPlatform {
public:
    // Reports no input, and an empty display unless a size was set. This ImGui insists that every
    // navigation key is mapped while keyboard navigation is on, so the keys are mapped to slots
    // that are never pressed.
    void NewFrame() override;
};

class ImGuiRenderNull final : public IRenderer {
public:
    // Builds the font atlas when nothing has yet, as a real renderer does for its texture.
    void NewFrame() override;
    void RenderDrawData(ImDrawData*) override {}
};

}  // namespace ovra::zenkard
