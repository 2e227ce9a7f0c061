#include "installer/ui/widgets/alignable_input_text.h"

#include <vector>

namespace ovra::zenkard::xqui {

float AlignableInputText::CaretOffset(ImGuiID id) {
    // ImGui keeps the state of the field last edited: it counts only while it is edited.
    ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (state == nullptr || ImGui::GetActiveID() != id) return 0.0f;
    const int caret = ImClamp(state->Stb.cursor, 0, state->CurLenW);
    const ImWchar* wide = state->TextW.Data;
    const int bytes = ImTextCountUtf8BytesFromStr(wide, wide + caret);
    std::vector<char> utf8(static_cast<size_t>(bytes) + 1);
    ImTextStrToUtf8(utf8.data(), bytes + 1, wide, wide + caret);
    // The field draws with ImGui's own advances, so the caret is measured the same way.
    return ImGui::CalcTextSize(utf8.data(), utf8.data() + bytes, false).x;
}

void AlignableInputText::DrawLeftArea(ImVec2 at, ImVec2 size, ImGuiID inputId) {
    const ImVec2 cursor = ImGui::GetCursorPos();
    ImGui::SetCursorPos(at);
    ui::LayoutItem([&] {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        const ImGuiID id = window->GetID("##dummy_item_name");
        const ImVec2 min(window->DC.CursorStartPos.x + at.x, window->DC.CursorStartPos.y + at.y);
        const ImRect rect(min, ImVec2(min.x + size.x, min.y + size.y));
        ImGui::PushItemFlag(kAreaFlags, true);
        ImGui::ItemSize(size);
        ImGui::ItemAdd(rect, id);
        ImGui::PopItemFlag();
        if (size.x <= 0.0f || !ImGui::IsItemHovered()) return;
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
        if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return;
        ImGui::SetActiveID(inputId, window);
        // No later item sees this click.
        ImGui::GetIO().MouseClicked[0] = false;
        if (ImGuiInputTextState* state = ImGui::GetInputTextState(inputId)) state->Stb.cursor = 0;
    });
    ImGui::SetCursorPos(cursor);
}

}  // namespace ovra::zenkard::xqui
