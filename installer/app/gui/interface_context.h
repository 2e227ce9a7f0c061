// The ImGui context as the GUI shell sees it: configuration, frames, fonts.
#pragma once

#include <imgui.h>

#include <vector>

#include "installer/app/gui/ui_font.h"

namespace ovra::zenkard {

class IInterfaceContext {
public:
    virtual ~IInterfaceContext() = default;

    // Configures the context; called once, right after it is made.
    virtual void Initialize() = 0;
    virtual void NewFrame() = 0;
    virtual void Render() = 0;
    // The frame's draw data; null when it is not valid.
    virtual ImDrawData* GetDrawData() = 0;
    // Replaces the atlas's fonts by ImGui's built-in one and one font per request that a
    // face serves. The faces must outlive the context's use of the atlas.
    virtual void LoadFonts(const std::vector<ui::EmbeddedFont>& faces,
                           const std::vector<ui::Font>& requests) = 0;
    // One entry per loaded request, in request order; valid until the next LoadFonts.
    virtual const std::vector<ui::LoadedFont>& GetFonts() const = 0;
};

}  // namespace ovra::zenkard
