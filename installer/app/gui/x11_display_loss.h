// Losing the X server while the window is made or open. Xlib's default answer is exit(1)
// from inside whichever call found the connection broken, past every clean-up of the run.
// Nor may that call return to its caller: Xlib hands the failed requests back with their
// answers unset, and GLFW and the OpenGL driver go on from them (the driver sizes its buffers
// from a window size that never came and draws past them). So the thread that draws, the one
// that watches the display, never comes back from the call that met the loss: it runs the
// loss handler there, then sleeps for good. Other threads only post wake-ups
// (glfwPostEmptyEvent), which read nothing back.
//
// The watch is the process's and begins before its first request to the display (the look
// at its screens, GLFW's start), so that a loss at any moment is met this way: every
// connection the process opens goes to that one X server. The GL driver also asks the server
// through xcb, which tells Xlib nothing: the driver goes on from the answer that never came
// and faults on it. A fault of the drawing thread while GLFW's connection is broken is that
// loss, met inside the driver's call, and is handled there as any other; any other fault
// stays the fault it is.
//
//   WatchX11DisplayLoss();
//   SetX11DisplayLostHandler([] { ReportTheLoss(); QuickExit(1); });
//   if (glfwInit()) WatchGlfwX11Display();
#pragma once

#include <functional>

namespace ovra::zenkard {

// Begins the watch, for the whole process; the calling thread is the drawing one from now on
// (a later call moves it there). SIGPIPE, left at its default, is caught from then on: a
// write to a server that has just ended fails instead of ending the process.
void WatchX11DisplayLoss();

// Whether a connection of the process to its X server broke.
bool IsX11DisplayLost();

// Runs once, on the drawing thread, inside the call that met the loss; that call never
// returns. Set and replaced on the drawing thread. Empty (no frames are drawn then): the call
// returns failed where Xlib lets it, on GLFW's display; on another connection Xlib ends the
// process with its own line.
void SetX11DisplayLostHandler(std::function<void()> handler);

// GLFW's display, once glfwInit has opened it (none: nothing): a loss another thread meets on
// it returns failed instead of ending the process, and a fault while it is broken is its loss.
void WatchGlfwX11Display();
// Before glfwTerminate closes GLFW's display.
void ForgetGlfwX11Display();

}  // namespace ovra::zenkard
