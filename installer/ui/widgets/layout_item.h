// Layout items: every widget and region is an ImGui group framed by the before-item and
// after-item hooks and counted in the layout depth. Horizontal layout is one such hook.
//
//   ui::ConfigApplier<ui::Horizontal> row(ui::Horizontal{true});
//   ui::LayoutItem([&] { DrawFirst(); DrawSecond(); });  // the two stand on one line
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <list>

namespace ovra::zenkard::ui {

// One record for the process, made on first use; main thread only. Between frames both
// lists are empty and the depth is 0.
struct LayoutHooks {
    std::list<std::function<void()>> beforeItem;
    std::list<std::function<void()>> afterItem;
    int64_t depth = 0;

    static LayoutHooks& Instance();
};

// Draws the body as one layout item: the before-item hooks, depth + 1, an ImGui group
// around the body, the after-item hooks (still at the raised depth), depth - 1.
template <class Body>
void LayoutItem(Body&& body) {
    LayoutHooks& hooks = LayoutHooks::Instance();
    for (const auto& hook : hooks.beforeItem) hook();
    ++hooks.depth;
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    for (const auto& hook : hooks.afterItem) hook();
    --hooks.depth;
}

// Option: lay the items that follow out side by side.
struct Horizontal {
    bool value = false;
};

template <class Option>
class ConfigApplier;

// While alive and true, the direct children of the next container item (the items opened
// two levels below the depth at which the applier was made) stand on one line. Appliers
// are scoped: each removes the hook it added, the most recent first.
template <>
class ConfigApplier<Horizontal> {
public:
    explicit ConfigApplier(Horizontal horizontal);
    ~ConfigApplier();
    ConfigApplier(const ConfigApplier&) = delete;
    ConfigApplier& operator=(const ConfigApplier&) = delete;

private:
    bool horizontal_;
};

// Moves the cursor to a position for its lifetime and back afterwards. With detach set the
// positioned item does not count as a layout level of its own.
class PosScope {
public:
    PosScope(ImVec2 position, bool detach);
    ~PosScope();
    PosScope(const PosScope&) = delete;
    PosScope& operator=(const PosScope&) = delete;

private:
    ImVec2 remembered_;
    bool detach_;
};

}  // namespace ovra::zenkard::ui
