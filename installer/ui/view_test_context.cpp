/*
 * Runs the dialog view on null back-ends, so that tests can click it and inspect the result
 * without a screen. Each frame leaves a copy of its vertices, which the colour check searches.
 * Clicks on the close button are counted through the event bus, but only once the queue is run, so
 * a test draws or clicks first and then runs the posted events.
 */
#include "installer/ui/view_test_context.h"

#include <imgui_internal.h>

#include <algorithm>

#include "installer/app/events.h"
#include "installer/app/gui/default_font_set.h"
#include "installer/app/gui/imgui_context.h"

namespace ovra::zenkard::testing {

std::unique_ptr<Texture> RecordingDevice::CreateTexture(uint32_t width, uint32_t height,
                                                        TextureFormat format, uint32_t mipLevels) {
    made.push_back({width, height, format, mipLevels});
    return null_.CreateTexture(width, height, format, mipLevels);
}

ViewTestContext::ViewTestContext() : ViewTestContext(std::vector<ui::Font>{}) {}

ViewTestContext::ViewTestContext(const std::vector<ui::Font>& extraFonts)
    : fonts_(DefaultFontSet()) {
    // The fonts of the frame itself: a small atlas builds quickly.
    std::erase_if(fonts_.requests, [&](const ui::Font& font) {
        // Requests are only removed here, so an extra font missing from the default set is not
        // added. The match ignores the font's fourth value.
        const bool text = font.family == "Maison Neue" && font.size == 32 && font.weight == 400;
        const bool icons = font.family == "OVRA_ICONS" && (font.size == 18 || font.size == 24);
        const bool extra =
            std::any_of(extraFonts.begin(), extraFonts.end(), [&](const ui::Font& f) {
                return f.family == font.family && f.size == font.size && f.weight == font.weight;
            });
        return !text && !icons && !extra;
    });
    auto windowOwned = std::make_unique<RecordingWindow>();
    auto deviceOwned = std::make_unique<RecordingDevice>();
    // These plain pointers are taken before ownership moves into gui, and stay valid as long as it
    // does.
    window = windowOwned.get();
    device = deviceOwned.get();
    std::unique_ptr<ImGuiContextNull> interface = ImGuiContextNull::Create();
    interface->Initialize();
    interface->LoadFonts(fonts_.faces, fonts_.requests);
    ImGui::GetIO().DisplaySize = ImVec2(800, 700);
    gui = std::make_unique<GUIContext>(std::move(windowOwned), std::move(deviceOwned),
                                       std::move(interface), std::make_unique<ImGuiPlatformNull>(),
                                       std::make_unique<ImGuiRenderNull>(),
                                       std::make_unique<TextClipboardNull>());
    connector_ = std::make_unique<EventConnector>(bus);
    connector_->Connect<events::CancelInstallClicked>(
        [this](const events::CancelInstallClicked&) { ++cancelClicks_; });
    view = std::make_unique<InstallationPropertiesDialogView>(EventQueuer{&queue, &bus}, gui.get(),
                                                              &state);
}

ViewTestContext::~ViewTestContext() {
    // The view goes before the subscriptions; by declaration order alone connector_ would go
    // first.
    view.reset();
    connector_.reset();
}

void ViewTestContext::Frame() {
    FrameWith([this] { view->Draw(); });
}

void ViewTestContext::FrameWith(const std::function<void()>& draw) {
    gui->platform->NewFrame();
    gui->interfaceContext->NewFrame();
    draw();
    gui->interfaceContext->Render();
    // Cleared even when there is no draw data, so an earlier frame's vertices never answer for
    // this one.
    vertices_.clear();
    if (ImDrawData* data = gui->interfaceContext->GetDrawData()) {
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const ImDrawList* list = data->CmdLists[i];
            vertices_.insert(vertices_.end(), list->VtxBuffer.begin(), list->VtxBuffer.end());
        }
    }
}

void ViewTestContext::Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

void ViewTestContext::Click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    // ImGui finds the hovered window from the previous frame's layout, so the mouse must rest
    // there before the press.
    Frames(2);
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
}

int ViewTestContext::RunPostedEvents() {
    // Restarting from zero makes the result cover this run alone, not earlier ones.
    cancelClicks_ = 0;
    queue.ProcessTasks();
    return cancelClicks_;
}

bool ViewTestContext::Drew(ImU32 colour) const {
    for (const ImDrawVert& v : vertices_) {
        // The packed value must match exactly, alpha included, so a faded colour does not count.
        if (v.col == colour) return true;
    }
    return false;
}

bool HasWindow(const std::string& part) {
    for (ImGuiWindow* w : GImGui->Windows) {
        // ImGui keeps windows that are no longer drawn in this list, hence the Active test. A
        // child's name also carries its parent's name and an id, hence the search for a part.
        if (w->Active && std::string(w->Name).find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace ovra::zenkard::testing
