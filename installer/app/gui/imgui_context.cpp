/*
 * Wraps one ImGui context and the fonts loaded into its atlas. ImGui works on a global current
 * context, so each frame or font call first selects this one. A frame runs NewFrame, the widgets,
 * Render, then GetDrawData; LoadFonts belongs outside that span, since ImGui locks the atlas
 * between NewFrame and Render.
 */
#include "installer/app/gui/imgui_context.h"

#include <imgui.h>

#include <cstdio>
#include <string>

#include "installer/app/gui/hb_font_map.h"

namespace ovra::zenkard {
namespace {

ImGuiContext* MakeImGuiContext() {
    IMGUI_CHECKVERSION();
    return ImGui::CreateContext(nullptr);
}

// Family, "w", weight, "s", size; ImGui keeps at most 39 bytes of it.
void SetConfigName(ImFontConfig& config, const ui::Font& font) {
    // The scale is left out, so requests that differ only in scale get the same name.
    const std::string name = std::string(font.family) + "w" + std::to_string(font.weight) + "s" +
                             std::to_string(font.size);
    std::snprintf(config.Name, sizeof(config.Name), "%s", name.c_str());
}

// Takes the first face whose weight and family both match exactly; there is no nearest match. The
// result points into `faces` and lasts only as long as that vector is unchanged.
const ui::EmbeddedFont* FindFace(const std::vector<ui::EmbeddedFont>& faces, const ui::Font& font) {
    for (const ui::EmbeddedFont& face : faces) {
        if (face.weight == font.weight && face.family == font.family) return &face;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<ImGuiContextMeow> ImGuiContextMeow::Create() {
    return std::unique_ptr<ImGuiContextMeow>(new ImGuiContextMeow(MakeImGuiContext()));
}

// The context's own atlas goes with it, and so do the fonts that fonts_ points to. ImGui's
// back-ends need the context for their shutdown, so they must go first.
ImGuiContextMeow::~ImGuiContextMeow() { ImGui::DestroyContext(context_); }

void ImGuiContextMeow::Initialize() {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigWindowsResizeFromEdges = true;
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
}

void ImGuiContextMeow::NewFrame() {
    ImGui::SetCurrentContext(context_);
    ImGui::NewFrame();
}

void ImGuiContextMeow::Render() {
    ImGui::SetCurrentContext(context_);
    ImGui::Render();
}

ImDrawData* ImGuiContextMeow::GetDrawData() {
    ImGui::SetCurrentContext(context_);
    return ImGui::GetDrawData();
}

void ImGuiContextMeow::LoadFonts(const std::vector<ui::EmbeddedFont>& faces,
                                 const std::vector<ui::Font>& requests) {
    ImGui::SetCurrentContext(context_);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Frees the old fonts: pointers taken from GetFonts earlier dangle from here on.
    atlas.Clear();
    // Added first, the built-in font is ImGui's default when no other is pushed.
    atlas.AddFontDefault();
    std::vector<ui::LoadedFont> loaded;
    for (const ui::Font& request : requests) {
        const ui::EmbeddedFont* face = FindFace(faces, request);
        // An unserved request leaves no entry: if the second of three has no face, fonts_ holds
        // the first and third, so its indices need not match those of the requests.
        if (face == nullptr) continue;
        ImFontConfig config;
        config.PixelSnapH = face->pixelSnap;
        SetConfigName(config, request);
        // The faces are static data of the program: the atlas (and the HarfBuzz font made
        // from it) reads them in place and never frees them.
        config.FontDataOwnedByAtlas = false;
        // The pixel height is size times scale: 16 at 1.5 gives 24.
        ImFont* font = atlas.AddFontFromMemoryTTF(
            const_cast<char*>(face->data.data()), static_cast<int>(face->data.size()),
            static_cast<float>(request.size) * request.scale, &config, face->glyphRanges);
        if (font != nullptr) loaded.push_back({request, font});
    }
    atlas.Build();
    // Shaped text finds each font's HarfBuzz font by its ImFont.
    RegisterAtlasFonts(HbFontMapInstance(), atlas);
    fonts_ = std::move(loaded);
}

std::unique_ptr<ImGuiContextNull> ImGuiContextNull::Create() {
    return std::unique_ptr<ImGuiContextNull>(new ImGuiContextNull(MakeImGuiContext()));
}

void ImGuiContextNull::Initialize() { ImGuiContextMeow::Initialize(); }

}  // namespace ovra::zenkard
