// The backdrop: a slate fill over which the glow drifts along the background track.
#include <imgui_internal.h>

#include <cmath>
#include <cstring>

#include "installer/app/gui/gui_context.h"
#include "installer/ui/glow_image.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/widgets/image.h"
#include "installer/ui/widgets/layout_item.h"

namespace ovra::zenkard {

namespace {

// Packed alpha, blue, green, red from the high byte down: red 0x30, green 0x3D, blue 0x4E, opaque.
constexpr ImU32 kSlate = 0xFF4E3D30;
constexpr ImGuiWindowFlags kBackdropFlags = 59;
constexpr uint32_t kGlowSide = 1000;
constexpr float kGlowRadius = 500.0f;

}  // namespace

// A white disc whose opacity falls linearly from 255 at (500, 500) to 0 at the rim. At (500, 250)
// the distance is 250, so alpha is 0.5 * 255 = 127.5, cut to 127.
Image MakeGlowImage() {
    Image image;
    image.width = kGlowSide;
    image.height = kGlowSide;
    image.format = ImageFormat::RGBA;
    image.pixels = std::make_unique<uint8_t[]>(kGlowSide * kGlowSide * 4);
    uint8_t* pixel = image.pixels.get();
    for (uint32_t i = 0; i < kGlowSide; ++i) {
        for (uint32_t j = 0; j < kGlowSide; ++j, pixel += 4) {
            const float di = static_cast<float>(i) - kGlowRadius;
            const float dj = static_cast<float>(j) - kGlowRadius;
            const float d = std::sqrt(di * di + dj * dj);
            // The clamp matters in the corners: at (0, 0) the distance is about 707, which would
            // give a negative alpha that uint8_t cannot hold.
            const float alpha = (1.0f - std::fmin(1.0f, d / kGlowRadius)) * 255.0f;
            // White, so that the tint given at drawing time alone decides the glow's colour.
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = static_cast<uint8_t>(alpha);
        }
    }
    return image;
}

void InstallationPropertiesDialogView::CreateBackgroundTexture() {
    // Once the texture is there, later calls cost nothing, and the million pixels are not computed
    // again.
    if (glowTexture_) return;
    ui::UploadTexture(glowTexture_, MakeGlowImage(), *guiContext_->graphicsDevice);
}

void InstallationPropertiesDialogView::DrawBackgroundRegion(ui::AnimationState& state,
                                                            float rounding, ImTextureID texture) {
    ui::LayoutItem([&] {
        const ImVec2 size = ImGui::GetWindowSize();
        // The backdrop is drawn from the window's corner, and the cursor is put back at the end,
        // so what is drawn next lands where it would have without a backdrop.
        const ImVec2 cursor = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(0, 0));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, kSlate);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, rounding);
        ui::LayoutItem([&] {
            ui::PosScope scope(ImGui::GetCursorPos(), true);
            ui::LayoutItem([&] {
                if (ImGui::BeginChild("Background", size, true, kBackdropFlags)) {
                    ui::LayoutItem([&] { DrawAnimatedBackground(state, rounding, texture); });
                }
                // ImGui wants EndChild for every BeginChild, even one that returned false, so it
                // stays outside the condition.
                ImGui::EndChild();
            });
        });
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
        ImGui::SetCursorPos(cursor);
    });
}

void InstallationPropertiesDialogView::DrawAnimatedBackground(ui::AnimationState& state,
                                                              float rounding, ImTextureID texture) {
    const ui::KeyframeTrack& track = ui::BackgroundTrack();
    // Step moves the shared state on by one frame and returns the time to sample, so a second call
    // in the same frame would make the glow drift twice as fast.
    const ImVec2 k = track.Sample(state.Step(track.durationMs));
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 size = ImGui::GetWindowSize();
    // One unit of u across the width and avail.y / avail.x units of v down: square pixels,
    // so the disc stays round whatever the region's proportions.
    BackgroundImage image;
    image.tint = {0x29, 0x4E, 0x71, 0xFF};
    // The texture's middle (0.5, 0.5) lands k.x widths from the left and k.y widths, not heights,
    // from the top. With k = (0.2, 0.2) in 800 x 700, u runs from 0.3 to 1.3 and v from 0.3 to
    // 1.175, which puts the centre at (160, 160). Coordinates leave 0..1, so the texture has to
    // clamp to its transparent rim: a repeating one would show a second disc.
    image.uv0 = ImVec2(0.5f - k.x, 0.5f - k.y);
    image.uv1 = ImVec2(1.5f - k.x, 0.5f - k.y + avail.y / avail.x);
    image.rounding = rounding;
    image.size = size;
    image.position = ImVec2(0, 0);
    image.texture = texture;
    image.name = "image1";
    DrawBackgroundImage(image);
}

void InstallationPropertiesDialogView::DrawBackgroundImage(const BackgroundImage& image) {
    const ImVec2 outer = ImGui::GetCursorPos();
    ImGui::SetCursorPos(image.position);
    ui::LayoutItem([&] {
        // Leaves only this lambda: without a texture the slate fill stays bare and the outer
        // cursor is still restored.
        if (image.texture == nullptr) return;
        const ImVec2 screen = ImGui::GetCursorScreenPos();
        const ImVec2 inner = ImGui::GetCursorPos();
        ImGui::SetCursorPos(image.position);
        ui::LayoutItem([&] {
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            const ImGuiID id = window->GetID(image.name);
            if (window->SkipItems) return;
            const ImVec2 windowPos = ImGui::GetWindowPos();
            const ImVec2 startPos = ImGui::GetCursorStartPos();
            // The item's rectangle is in screen coordinates, hence the window's position added to
            // the local start position. It serves layout and the item's id; the picture itself is
            // drawn at `screen`, taken before the inner layout item.
            const ImVec2 min(windowPos.x + startPos.x + image.position.x,
                             windowPos.y + startPos.y + image.position.y);
            ImGui::ItemSize(image.size, ImGui::GetStyle().FramePadding.y);
            ImGui::ItemAdd(ImRect(min, ImVec2(min.x + image.size.x, min.y + image.size.y)), id);
            ui::RenderImageRounded(image.texture, screen, image.size, image.uv0, image.uv1,
                                   image.tint, image.rounding);
        });
        ImGui::SetCursorPos(inner);
    });
    ImGui::SetCursorPos(outer);
}

}  // namespace ovra::zenkard
