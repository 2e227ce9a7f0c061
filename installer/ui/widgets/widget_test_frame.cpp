/*
 * Runs widget code in an ImGui frame without a real window and keeps a copy of what it drew. The
 * context and its fonts are built once, in the constructor; each frame then opens the window, runs
 * the body, renders and replaces the stored vertices and commands. Input set between frames takes
 * effect in the next one, and the queries answer for the latest frame only.
 */
#include "installer/ui/widgets/widget_test_frame.h"

#include <algorithm>

#include "installer/app/gui/default_font_set.h"
#include "installer/ui/widgets/font_scope.h"

namespace ovra::zenkard::testing {

WidgetTestFrame::WidgetTestFrame()
    : fontSet_(DefaultFontSet()), context_(ImGuiContextNull::Create()) {
    // The text faces at the sizes the tests use: a small atlas builds quickly.
    std::erase_if(fontSet_.requests, [](const ui::Font& font) {
        // True drops the request. Size 16 must stay, because Frame makes that font current.
        return font.family != "Maison Neue" || font.weight != 400 ||
               (font.size != 14 && font.size != 16 && font.size != 32);
    });
    context_->Initialize();
    context_->LoadFonts(fontSet_.faces, fontSet_.requests);
    ImGui::GetIO().DisplaySize = ImVec2(800, 700);
}

WidgetTestFrame::~WidgetTestFrame() = default;

// Compares family, size and weight only; the fourth value of a Font plays no part. Null when no
// loaded font matches.
ImFont* WidgetTestFrame::FontOf(const ui::Font& font) const {
    for (const ui::LoadedFont& loaded : Fonts()) {
        if (loaded.font.family == font.family && loaded.font.size == font.size &&
            loaded.font.weight == font.weight) {
            return loaded.imFont;
        }
    }
    return nullptr;
}

void WidgetTestFrame::Frame(const std::function<void()>& body) {
    platform_.NewFrame();
    context_->NewFrame();
    ui::FontTableStack::Push(Fonts());
    // Pushed before Begin, which reads the window's padding and border. The five pushes here must
    // match the count given to PopStyleVar.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    // ImGui applies these to the next Begin only, so every frame sets them again.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 700));
    ImGui::Begin("Widgets", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
    ImFont* font = FontOf(ui::Font{"Maison Neue", 16, 400, 1.0f});
    if (font != nullptr) ImGui::PushFont(font);
    body();
    if (font != nullptr) ImGui::PopFont();
    ImGui::End();
    ImGui::PopStyleVar(5);
    ui::FontTableStack::Pop();
    context_->Render();
    lastVertices_.clear();
    lastCommands_.clear();
    // ImGui owns the draw data and reuses it in the next frame, hence the copies. Without draw
    // data both lists stay empty.
    if (ImDrawData* data = context_->GetDrawData()) {
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const ImDrawList* list = data->CmdLists[i];
            lastVertices_.insert(lastVertices_.end(), list->VtxBuffer.begin(),
                                 list->VtxBuffer.end());
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                DrawCommand command{cmd.ClipRect, {}};
                // Follows the indices, which count from the command's VtxOffset. A vertex shared
                // by two triangles is therefore listed twice: a glyph's four vertices become six
                // entries here, but stay four in lastVertices_.
                for (unsigned int e = 0; e < cmd.ElemCount; ++e) {
                    const ImDrawIdx index = list->IdxBuffer[cmd.IdxOffset + e];
                    command.vertices.push_back(list->VtxBuffer[cmd.VtxOffset + index]);
                }
                lastCommands_.push_back(std::move(command));
            }
        }
    }
}

void WidgetTestFrame::Frames(int count, const std::function<void()>& body) {
    for (int i = 0; i < count; ++i) Frame(body);
}

void WidgetTestFrame::MoveMouse(ImVec2 position) { ImGui::GetIO().MousePos = position; }

// ImGui finds clicks by comparing frames, so a press and its release each need a Frame of their
// own.
void WidgetTestFrame::SetMouseDown(bool down) { ImGui::GetIO().MouseDown[0] = down; }

void WidgetTestFrame::SetKeyDown(ImGuiKey key, bool down) {
    // The null platform maps every ImGui key to the slot of the same number.
    ImGui::GetIO().KeysDown[key] = down;
}

void WidgetTestFrame::TypeCharacters(const char* utf8) {
    ImGui::GetIO().AddInputCharactersUTF8(utf8);
}

// A copy, which stays valid over later frames; the reference from Commands() shows the new frame
// instead.
std::vector<ImDrawVert> WidgetTestFrame::Vertices() const { return lastVertices_; }

int WidgetTestFrame::CountOf(ImU32 colour) const {
    return static_cast<int>(
        std::count_if(lastVertices_.begin(), lastVertices_.end(),
                      [colour](const ImDrawVert& v) { return v.col == colour; }));
}

std::optional<Box> WidgetTestFrame::BoxOf(ImU32 colour) const {
    std::optional<Box> box;
    for (const ImDrawVert& v : lastVertices_) {
        if (v.col != colour) continue;
        // Starts from the first match, not from a zero box, which would stretch the result to the
        // origin.
        if (!box) {
            box = Box{v.pos, v.pos};
            continue;
        }
        box->min = ImVec2(std::min(box->min.x, v.pos.x), std::min(box->min.y, v.pos.y));
        box->max = ImVec2(std::max(box->max.x, v.pos.x), std::max(box->max.y, v.pos.y));
    }
    return box;
}

}  // namespace ovra::zenkard::testing
