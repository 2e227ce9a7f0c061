// Regions: child windows placed at the cursor, or by an alignment and a margin inside the
// current window, drawn as two layout items around a detached position scope.
//
//   ui::AlignedChildRegion("FormTopControls", {72, 24}, 0, {1, 0}, {40, 40}, [&] { ... });
#pragma once

#include <imgui.h>

#include "installer/ui/widgets/layout_item.h"

namespace ovra::zenkard::ui {

namespace detail {

template <class Body>
void RegionAt(ImVec2 position, const char* name, ImVec2 size, ImGuiWindowFlags flags, Body& body) {
    PosScope scope(position, true);
    LayoutItem([&] {
        // The border flag is set; the frame's style draws no child border.
        if (ImGui::BeginChild(name, size, true, flags)) body();
        ImGui::EndChild();
    });
}

}  // namespace detail

// The region where the cursor stands; the cursor is back there afterwards.
template <class Body>
void ChildRegion(const char* name, ImVec2 size, ImGuiWindowFlags flags, Body&& body) {
    LayoutItem([&] { detail::RegionAt(ImGui::GetCursorPos(), name, size, flags, body); });
}

// The region at align * (R - margin - size) + (1 - align) * margin per axis, R being the
// window's content region maximum: align (0, 0) is the margin from the top left corner,
// (1, 0) the margin from the top right corner.
template <class Body>
void AlignedChildRegion(const char* name, ImVec2 size, ImGuiWindowFlags flags, ImVec2 align,
                        ImVec2 margin, Body&& body) {
    LayoutItem([&] {
        const ImVec2 r = ImGui::GetWindowContentRegionMax();
        const ImVec2 position(align.x * (r.x - margin.x - size.x) + (1.0f - align.x) * margin.x,
                              align.y * (r.y - margin.y - size.y) + (1.0f - align.y) * margin.y);
        detail::RegionAt(position, name, size, flags, body);
    });
}

}  // namespace ovra::zenkard::ui
