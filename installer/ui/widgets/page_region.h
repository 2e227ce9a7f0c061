// A fixed region of a page: a child window of a size at a window-local position, drawn as
// nested layout items; the cursor is back where it was afterwards, so regions placed one
// after another never move one another.
//
//   ui::PageRegion("FrameHeader", {0, 139}, {504, 200}, [&] { DrawTitle(); });
#pragma once

#include <imgui.h>

#include "installer/ui/widgets/layout_item.h"

namespace ovra::zenkard::ui {

// The body runs only while the region is visible; ImGui::EndChild runs in either case.
template <class Body>
void PageRegion(const char* name, ImVec2 position, ImVec2 size, Body&& body) {
    const ImVec2 remembered = ImGui::GetCursorPos();
    ImGui::SetCursorPos(position);
    LayoutItem([&] {
        PosScope scope(ImGui::GetCursorPos(), true);
        LayoutItem([&] {
            if (ImGui::BeginChild(name, size, true, 0)) body();
            ImGui::EndChild();
        });
    });
    ImGui::SetCursorPos(remembered);
}

}  // namespace ovra::zenkard::ui
