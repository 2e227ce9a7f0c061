// The ImGui context wrapper: one ImGui context, its configuration and its loaded fonts.
//
//   std::unique_ptr<ImGuiContextMeow> context = ImGuiContextMeow::Create();
//   context->Initialize();
#pragma once

#include <memory>
#include <vector>

#include "installer/app/gui/interface_context.h"

struct ImGuiContext;

namespace ovra::zenkard {

class ImGuiContextMeow : public IInterfaceContext {
public:
    // Makes a new ImGui context (not sharing a font atlas) and makes it ImGui's current one.
    static std::unique_ptr<ImGuiContextMeow> Create();
    ~ImGuiContextMeow() override;
    ImGuiContextMeow(const ImGuiContextMeow&) = delete;
    ImGuiContextMeow& operator=(const ImGuiContextMeow&) = delete;

    // Keyboard navigation, resizing from edges, moving by the title bar only, no "imgui.ini"
    // or log file, the dark style.
    void Initialize() override;
    void NewFrame() override;
    void Render() override;
    ImDrawData* GetDrawData() override;
    void LoadFonts(const std::vector<ui::EmbeddedFont>& faces,
                   const std::vector<ui::Font>& requests) override;
    const std::vector<ui::LoadedFont>& GetFonts() const override { return fonts_; }

protected:
    explicit ImGuiContextMeow(ImGuiContext* context) : context_(context) {}

private:
    ImGuiContext* context_;
    std::vector<ui::LoadedFont> fonts_;
};

// The variant the null back-ends use. This ImGui has no platform windows, so its
// configuration is the same as the real one's.
class ImGuiContextNull : public ImGuiContextMeow {
public:
    static std::unique_ptr<ImGuiContextNull> Create();
    void Initialize() override;

private:
    using ImGuiContextMeow::ImGuiContextMeow;
};

}  // namespace ovra::zenkard
