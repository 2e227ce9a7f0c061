/*
 * Turns encoded or decoded pictures into textures and draws them as ImGui items. The caller's
 * holder is the only link between the two halves: uploading fills it, and drawing reads its handle
 * or takes up blank space instead. The upload and item functions open ImGui groups and so need a
 * current window, while the two Render functions only add a quad to the draw list and leave the
 * cursor alone.
 */
#include "installer/ui/widgets/image.h"

#include <imgui_internal.h>

#include "installer/ui/widgets/layout_item.h"

namespace ovra::zenkard::ui {

namespace {

// ImGui packs colours from floats between 0 and 1, so each byte is divided by 255; {255, 255, 255,
// 255} becomes 0xFFFFFFFF, which leaves the texture's colours as they are.
ImU32 Colour(Tint tint) {
    constexpr float k = 1.0f / 255.0f;
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(tint[0] * k, tint[1] * k, tint[2] * k, tint[3] * k));
}

}  // namespace

TextureFormat TextureFormatOf(ImageFormat format) {
    switch (format) {
        case ImageFormat::RGB:
            return TextureFormat::RGB;
        case ImageFormat::RGBA:
            return TextureFormat::RGBA;
        case ImageFormat::BGR:
            return TextureFormat::BGR;
        case ImageFormat::BGRA:
            return TextureFormat::BGRA;
    }
    // Reached by a value outside the four cases, such as one cast from an integer.
    return TextureFormat::RGBA;
}

void UploadTexture(std::unique_ptr<Texture>& holder, const Image& image, IGraphicsDevice& device) {
    // The item is opened even when the holder is already full. If CreateTexture returns null the
    // holder stays empty, so the next call tries again.
    LayoutItem([&] {
        if (holder) return;
        holder = device.CreateTexture(image.width, image.height, TextureFormatOf(image.format), 1);
        if (holder) holder->Update(image.pixels.get());
    });
}

void LoadPngTexture(std::vector<uint8_t> bytes, std::unique_ptr<Texture>& holder,
                    IGraphicsDevice& device) {
    LayoutItem([&] {
        // Checked before decoding, so a full holder costs no decode; the same check in
        // UploadTexture would come too late for that.
        if (holder) return;
        std::optional<Image> image = ImageDecoder().Decode(std::move(bytes));
        if (image) UploadTexture(holder, *image, device);
    });
}

void LayoutGroup(ImVec2 size) {
    LayoutItem([&] { ImGui::Dummy(size); });
}

void DrawImage(const char* name, const std::unique_ptr<Texture>& holder, ImVec2 size) {
    LayoutItem([&] {
        const ImTextureID handle = holder ? holder->GetHandle() : nullptr;
        if (handle == nullptr) {
            LayoutGroup(size);
            return;
        }
        LayoutItem([&] {
            // Taken before ItemSize moves the cursor on, because the quad is drawn after that.
            const ImVec2 screen = ImGui::GetCursorScreenPos();
            LayoutItem([&] {
                const ImVec2 cursor = ImGui::GetCursorPos();
                ImGuiWindow* window = ImGui::GetCurrentWindow();
                const ImGuiID id = window->GetID(name);
                // Returns from the innermost body only, so each LayoutItem still closes its group.
                if (window->SkipItems) return;
                const ImVec2 windowPos = ImGui::GetWindowPos();
                const ImVec2 startPos = ImGui::GetCursorStartPos();
                const ImVec2 min(windowPos.x + startPos.x + cursor.x,
                                 windowPos.y + startPos.y + cursor.y);
                const ImRect rect(min, ImVec2(min.x + size.x, min.y + size.y));
                ImGui::ItemSize(size, ImGui::GetStyle().FramePadding.y);
                ImGui::ItemAdd(rect, id);
                RenderImage(handle, screen, size, ImVec2(0, 0), ImVec2(1, 1),
                            Tint{255, 255, 255, 255});
            });
        });
    });
}

void DrawImageAt(const char* name, const std::unique_ptr<Texture>& holder, ImVec2 position,
                 ImVec2 size) {
    // DrawImage moves the cursor past the picture, so the old position has to be kept here.
    const ImVec2 remembered = ImGui::GetCursorPos();
    ImGui::SetCursorPos(position);
    DrawImage(name, holder, size);
    ImGui::SetCursorPos(remembered);
}

void RenderImage(ImTextureID texture, ImVec2 screenPosition, ImVec2 size, ImVec2 uv0, ImVec2 uv1,
                 Tint tint) {
    // AddImage wants two opposite corners: position (40, 36) with size (155, 30) ends at (195,
    // 66).
    ImGui::GetWindowDrawList()->AddImage(
        texture, screenPosition, ImVec2(screenPosition.x + size.x, screenPosition.y + size.y), uv0,
        uv1, Colour(tint));
}

void RenderImageRounded(ImTextureID texture, ImVec2 screenPosition, ImVec2 size, ImVec2 uv0,
                        ImVec2 uv1, Tint tint, float rounding) {
    ImGui::GetWindowDrawList()->AddImageRounded(
        texture, screenPosition, ImVec2(screenPosition.x + size.x, screenPosition.y + size.y), uv0,
        uv1, Colour(tint), rounding, 0);
}

}  // namespace ovra::zenkard::ui
