// Test helper: the installer's frame drawn for real — the GLFW window with the OpenGL 2
// device and the default fonts — on the X server the test started, and the screen dumped
// with xwd into the build's artifacts.
//
//   testing::RealFrameWindow frame;
//   testing::DrawRealFrame(*frame.Gui(), [&] { view.Draw(); });
//   testing::Screenshot shot = testing::DumpScreen(display, artifacts / "page.xwd");
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "installer/app/gui/gui_context.h"
#include "installer/app/gui/imgui_context.h"
#include "installer/ui/xwd_screenshot.h"

namespace ovra::zenkard::testing {

// The 800 x 700 frame window titled as the installer's, for one picture or a series of them.
// Each picture is drawn by an ImGui context of its own, as a freshly started program draws
// it: no window position, popup or focus of one picture reaches the next. The window, its
// OpenGL device, the font atlas and the atlas's texture are made once for the series:
// building and uploading the atlas is most of a window's cost.
class RealFrameWindow {
public:
    // Gui() is null when any back-end fails.
    RealFrameWindow();
    ~RealFrameWindow();
    RealFrameWindow(const RealFrameWindow&) = delete;
    RealFrameWindow& operator=(const RealFrameWindow&) = delete;

    // The window's GUI context, drawing the current picture.
    GUIContext* Gui() { return gui_.get(); }
    // Ends the current picture: a new ImGui context, with the ImGui platform back-end of its
    // own, draws the next one. The GUI context pointer stays valid.
    void NextPicture();

private:
    // Declared first, so that it goes last: the pictures' contexts draw with its atlas.
    std::unique_ptr<ImGuiContextMeow> fonts_;
    ImFontAtlas* atlas_ = nullptr;
    std::unique_ptr<GUIContext> gui_;
};

// One frame as the GUI shell draws it, with draw() between the new frame and the render.
void DrawRealFrame(GUIContext& gui, const std::function<void()>& draw);

// Dumps the whole screen of the display into the file and reads it back; an empty
// screenshot when xwd fails.
Screenshot DumpScreen(const std::string& display, const std::filesystem::path& file);

}  // namespace ovra::zenkard::testing
