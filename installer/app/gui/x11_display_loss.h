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
// Nor does every driver meet the loss: a software renderer may wait for good inside a frame
// (glFinish) once the server is gone. So GLFW's connection is also watched by a thread of its
// own, which sees the server hang up whatever the drawing thread does. While the drawing
// thread is inside the calls it marks as such waits (InX11DriverWait), the watcher runs the
// handler itself, and the drawing thread never comes back from them; elsewhere it is left to
// the drawing thread, which meets the loss at its next call to the display.
//
//   WatchX11DisplayLoss();
//   SetX11DisplayLostHandler([] { ReportTheLoss(); QuickExit(1); });
//   if (glfwInit()) WatchGlfwX11Display();
//   InX11DriverWait([] { glFinish(); });
#pragma once

#include <functional>

namespace ovra::zenkard {

// Begins the watch, for the whole process; the calling thread is the drawing one from now on
// (a later call moves it there). SIGPIPE, left at its default, is caught from then on: a
// write to a server that has just ended fails instead of ending the process.
void WatchX11DisplayLoss();

// Whether a connection of the process to its X server broke.
bool IsX11DisplayLost();

// Runs once: on the drawing thread, inside the call that met the loss, which never returns;
// or on the display's watcher while the drawing thread is inside InX11DriverWait, which then
// never returns. Set and replaced on the drawing thread, outside InX11DriverWait. Empty (no
// frames are drawn then): the call returns failed where Xlib lets it, on GLFW's display; on
// another connection Xlib ends the process with its own line.
void SetX11DisplayLostHandler(std::function<void()> handler);

// GLFW's display, once glfwInit has opened it (none: nothing): a loss another thread meets on
// it returns failed instead of ending the process, and a fault while it is broken is its loss.
// Its watcher starts: the server's hang-up, or a loss any thread meets, is noted from then on
// without a call of the drawing thread.
void WatchGlfwX11Display();
// Before glfwTerminate closes GLFW's display; stops its watcher, which only waits on the
// connection then, without waiting on anything else.
void ForgetGlfwX11Display();

// Runs `calls`, the drawing thread's calls into the GL driver that may wait for the display
// without meeting its loss, made while the thread holds nothing the handler needs and touches
// nothing it releases. A loss noted while they run ends the run from the watcher, and this
// call never returns; one noted before they begin is met here, as in any call to the display.
// On another thread, or without a handler, it only runs them.
void InX11DriverWait(const std::function<void()>& calls);

}  // namespace ovra::zenkard
