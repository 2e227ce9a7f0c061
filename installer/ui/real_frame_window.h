// Test helper: the installer's frame drawn for real — the GLFW window with the OpenGL 2
// device and the default fonts — on the X server the test started, and the screen dumped
// with xwd into the build's artifacts.
//
//   std::unique_ptr<GUIContext> gui = testing::MakeRealFrameWindow();
//   testing::DrawRealFrame(*gui, [&] { view.Draw(); });
//   testing::Screenshot shot = testing::DumpScreen(display, artifacts / "page.xwd");
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "installer/app/gui/gui_context.h"
#include "installer/ui/xwd_screenshot.h"

namespace ovra::zenkard::testing {

// The 800 x 700 frame window titled as the installer's; null when any back-end fails.
std::unique_ptr<GUIContext> MakeRealFrameWindow();

// One frame as the GUI shell draws it, with draw() between the new frame and the render.
void DrawRealFrame(GUIContext& gui, const std::function<void()>& draw);

// Dumps the whole screen of the display into the file and reads it back; an empty
// screenshot when xwd fails.
Screenshot DumpScreen(const std::string& display, const std::filesystem::path& file);

}  // namespace ovra::zenkard::testing
