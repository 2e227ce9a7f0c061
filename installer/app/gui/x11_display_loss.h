// Losing the X server while the window is open. Xlib's default answer is exit(1) from inside
// whichever call found the connection broken, past every clean-up of the run. Watching a
// display replaces that exit: the loss is only noted in `lost`, every later Xlib call on
// that display returns at once, and the frame loop ends the run itself.
#pragma once

#include <atomic>

struct GLFWwindow;

namespace ovra::zenkard {

// Watches GLFW's X11 display (none: nothing to watch). `lost` must outlive the display.
// SIGPIPE, left at its default, is caught from then on, for the whole process: a write to a
// server that has just ended fails instead of ending the process.
void WatchX11DisplayLoss(std::atomic<bool>& lost);

}  // namespace ovra::zenkard
