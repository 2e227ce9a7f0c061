// The window's own minimise and close controls in its top-right corner.
//
//   ui::FormTopControls::Options controls{...};
//   ui::FormTopControls::Draw(controls);
#pragma once

#include <imgui.h>

#include <functional>

namespace ovra::zenkard::ui {

struct FormTopControls {
    struct Options {
        const char* name = "FormTopControls";
        ImVec2 align{1.0f, 0.0f};
        // Distances from the aligned edges.
        ImVec2 margin{40, 40};
        ImVec2 size{72, 24};
        bool showMinimise = true;
        bool showClose = true;
        // An empty action draws its control disabled.
        std::function<void()> minimise;
        std::function<void()> close;
    };

    // The region with the two icon buttons: minimise at (3, 3), close at the region's right
    // edge. A press runs the control's action once.
    static void Draw(const Options& options);
};

}  // namespace ovra::zenkard::ui
