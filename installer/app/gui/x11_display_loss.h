// Losing the X server while the window is open. Xlib's default answer is exit(1) from inside
// whichever call found the connection broken, past every clean-up of the run. Nor may that
// call return to its caller: Xlib hands the failed requests back with their answers unset,
// and GLFW and the OpenGL driver go on from them (the driver sizes its buffers from a
// window size that never came and draws past them). So on a watched display the thread that
// draws, the one that watches it, never comes back from the call that met the loss: it runs
// the loss handler there, then sleeps for good. Other threads only post wake-ups
// (glfwPostEmptyEvent), which read nothing back.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace ovra::zenkard {

// What a watched display's loss is told to. Must outlive the display.
struct X11DisplayLoss {
    std::atomic<bool> lost{false};
    // Runs once, on the drawing thread, inside the call that met the loss; that call never
    // returns. Set and cleared on the drawing thread. Empty (no frames are drawn then): the
    // call returns failed, as Xlib leaves it.
    std::function<void()> handler;
    // The thread that draws: the one that watches. A loss another thread meets is noted
    // and its call returns failed.
    std::thread::id drawingThread;
};

// Watches GLFW's X11 display (none: nothing to watch) from the drawing thread. SIGPIPE, left
// at its default, is caught from then on, for the whole process: a write to a server that
// has just ended fails instead of ending the process.
void WatchX11DisplayLoss(X11DisplayLoss& loss);

}  // namespace ovra::zenkard
