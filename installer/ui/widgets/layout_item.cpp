/*
 * Keeps the one record of layout depth and hooks, which the scope objects change when made and put
 * back when destroyed.
 */
#include "installer/ui/widgets/layout_item.h"

namespace ovra::zenkard::ui {

LayoutHooks& LayoutHooks::Instance() {
    static LayoutHooks hooks;
    return hooks;
}

ConfigApplier<Horizontal>::ConfigApplier(Horizontal horizontal) : horizontal_(horizontal.value) {
    if (!horizontal_) return;
    LayoutHooks& hooks = LayoutHooks::Instance();
    // Made at depth 0, the target is 2: the container's body runs at 1 and its children's at 2, so
    // SameLine follows each child but not the container.
    const int64_t target = hooks.depth + 2;
    hooks.afterItem.push_back([target] {
        if (LayoutHooks::Instance().depth == target) ImGui::SameLine(0.0f, -1.0f);
    });
}

ConfigApplier<Horizontal>::~ConfigApplier() {
    if (horizontal_) LayoutHooks::Instance().afterItem.pop_back();
}

PosScope::PosScope(ImVec2 position, bool detach)
    : remembered_(ImGui::GetCursorPos()), detach_(detach) {
    ImGui::SetCursorPos(position);
    if (detach_) --LayoutHooks::Instance().depth;
}

PosScope::~PosScope() {
    if (detach_) ++LayoutHooks::Instance().depth;
    ImGui::SetCursorPos(remembered_);
}

}  // namespace ovra::zenkard::ui
