#include "installer/app/gui/x11_display_loss.h"

#include <X11/Xlib.h>
#include <signal.h>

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

void IgnorePipeSignal(int) {}

// xcb writes to the server's socket without MSG_NOSIGNAL. A server that ends between xcb's
// look at the socket and its write raises SIGPIPE, whose default ends the process before
// Xlib sees the loss; caught, the write fails with EPIPE and the loss is noted as any other.
// A handler and not SIG_IGN: the programs the run starts get the default back at exec. A
// disposition set by someone else is kept.
void CatchPipeSignal() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction caught {};
    caught.sa_handler = IgnorePipeSignal;
    ::sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &caught, nullptr);
}

}  // namespace

void WatchX11DisplayLoss(std::atomic<bool>& lost) {
    Display* display = glfwGetX11Display();
    if (display == nullptr) return;
    CatchPipeSignal();
    XSetIOErrorHandler(QuietIOErrorHandler);
    XSetIOErrorExitHandler(display, NoteDisplayLost, &lost);
}

}  // namespace ovra::zenkard
