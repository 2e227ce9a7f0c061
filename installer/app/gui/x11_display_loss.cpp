#include "installer/app/gui/x11_display_loss.h"

#include <X11/Xlib.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace ovra::zenkard {
namespace {

// Xlib's default handler writes its own line and ends the process; the frame loop reports
// the loss in its place. Xlib calls the display's exit handler next.
int QuietIOErrorHandler(Display*) { return 0; }

// Runs on whichever thread made the failing call.
void NoteDisplayLost(Display*, void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); }

}  // namespace

void WatchX11DisplayLoss(std::atomic<bool>& lost) {
    Display* display = glfwGetX11Display();
    if (display == nullptr) return;
    XSetIOErrorHandler(QuietIOErrorHandler);
    XSetIOErrorExitHandler(display, NoteDisplayLost, &lost);
}

}  // namespace ovra::zenkard
