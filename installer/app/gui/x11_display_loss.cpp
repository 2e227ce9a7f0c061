#include "installer/app/gui/x11_display_loss.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace ovra::zenkard {
namespace {

struct Watch {
    std::atomic<bool> lost{false};
    // Set as the handler starts: a loss met again inside it returns failed.
    std::atomic<bool> handling{false};
    std::function<void()> handler;
    std::atomic<std::thread::id> drawingThread{};
    std::atomic<::Display*> glfwDisplay{nullptr};
    // Xlib's own, for connections whose loss is not taken here.
    XIOErrorHandler xlibHandler = nullptr;
    struct sigaction previousFault {};
    std::once_flag begun;
};

// Made as the program loads and never destroyed: a loss can come while the process ends.
Watch& watch = *new Watch;

// On whichever thread met the loss; never returns on the drawing thread with a handler.
void MeetLoss() {
    watch.lost.store(true);
    if (std::this_thread::get_id() != watch.drawingThread.load() || !watch.handler ||
        watch.handling.exchange(true)) {
        return;
    }
    watch.handler();
    // A handler that comes back changes nothing: the thread stays out of GLFW and the driver.
    for (;;) ::pause();
}

// Xlib calls the display's exit handler next, whose default ends the process: GLFW's display
// has one that returns, so the call returns failed; any other gets Xlib's own line and end.
int OnIOError(::Display* display) {
    MeetLoss();
    if (display != watch.glfwDisplay.load() && watch.xlibHandler) return watch.xlibHandler(display);
    return 0;
}

void ReturnFailed(::Display*, void*) {}

// A broken connection reads as broken for good: xcb keeps its error.
bool GlfwConnectionBroken() {
    ::Display* display = watch.glfwDisplay.load();
    return display != nullptr && xcb_connection_has_error(XGetXCBConnection(display)) != 0;
}

void OnFault(int signal, siginfo_t* info, void* context) {
    if (GlfwConnectionBroken()) MeetLoss();
    // Not the loss, or not met where it can be taken: the fault goes on as it came.
    const struct sigaction& previous = watch.previousFault;
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    } else {
        // The faulting instruction runs again, and faults with the default action.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
    }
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

void CatchFaults() {
    struct sigaction caught {};
    caught.sa_sigaction = OnFault;
    ::sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_SIGINFO;
    ::sigaction(SIGSEGV, &caught, &watch.previousFault);
}

}  // namespace

void WatchX11DisplayLoss() {
    watch.drawingThread.store(std::this_thread::get_id());
    std::call_once(watch.begun, [] {
        CatchPipeSignal();
        CatchFaults();
        watch.xlibHandler = XSetIOErrorHandler(OnIOError);
    });
}

bool IsX11DisplayLost() { return watch.lost.load(); }

void SetX11DisplayLostHandler(std::function<void()> handler) { watch.handler = std::move(handler); }

void WatchGlfwX11Display() {
    ::Display* display = glfwGetX11Display();
    if (display == nullptr) return;
    XSetIOErrorExitHandler(display, ReturnFailed, nullptr);
    watch.glfwDisplay.store(display);
}

void ForgetGlfwX11Display() { watch.glfwDisplay.store(nullptr); }

}  // namespace ovra::zenkard
