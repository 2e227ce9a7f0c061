#include "installer/app/gui/x11_display_loss.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace ovra::zenkard {
namespace {

// Xlib's default handler writes its own line and ends the process; the loss is reported in
// its place. Xlib calls the display's exit handler next.
int QuietIOErrorHandler(Display*) { return 0; }

// Runs on whichever thread made the failing call.
void OnDisplayLost(Display*, void* data) {
    X11DisplayLoss& loss = *static_cast<X11DisplayLoss*>(data);
    loss.lost.store(true);
    if (std::this_thread::get_id() != loss.drawingThread || !loss.handler) return;
    loss.handler();
    // A handler that comes back changes nothing: the thread stays out of GLFW and the driver.
    for (;;) ::pause();
}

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

void WatchX11DisplayLoss(X11DisplayLoss& loss) {
    Display* display = glfwGetX11Display();
    if (display == nullptr) return;
    loss.drawingThread = std::this_thread::get_id();
    CatchPipeSignal();
    XSetIOErrorHandler(QuietIOErrorHandler);
    XSetIOErrorExitHandler(display, OnDisplayLost, &loss);
}

}  // namespace ovra::zenkard
