#include "installer/app/gui/null_backends.h"

#include <chrono>

#include "installer/app/log_lines.h"

namespace ovra::zenkard {

const NullKeyMapper& NullKeyMapper::Instance() {
    static const NullKeyMapper mapper;
    return mapper;
}

void WindowNull::WaitEvents() {
    PollEvents();
    std::unique_lock<std::mutex> lock(mutex_);
    // One wait, no condition: any wake-up ends it, like a window system's event wait.
    wake_.wait_for(lock, std::chrono::seconds(1));
}

void WindowNull::PostEmptyEvent() {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_one();
}

bool WindowNull::RequestAttentionIfIconified(NativeWindowHandle window) {
    if (!IsIconified(window)) return false;
    RequestAttention(window);
    return true;
}

void ImGuiPlatformNull::NewFrame() {
    ImGuiIO& io = ImGui::GetIO();
    // ImGui starts with a negative size, which its frame refuses: no display is an empty one.
    if (io.DisplaySize.x < 0 || io.DisplaySize.y < 0) io.DisplaySize = ImVec2(0, 0);
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
}

void ImGuiRenderNull::NewFrame() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (!atlas.IsBuilt()) atlas.Build();
}

TextureNull::TextureNull(IGraphicsDevice& device, uint32_t width, uint32_t height,
                         TextureFormat format)
    : Texture(device, width, height, format) {
    ZK_LOG_DEBUG(L"New texture created: (%1%x%2%)", width, height);
}

std::unique_ptr<Texture> GraphicsDeviceNull::CreateTexture(uint32_t width, uint32_t height,
                                                           TextureFormat format, uint32_t) {
    return std::make_unique<TextureNull>(*this, width, height, format);
}

}  // namespace ovra::zenkard
