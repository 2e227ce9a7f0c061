#include "installer/app/gui/x11_display_loss.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace ovra::zenkard {
namespace {

// Where the drawing thread is, for the watcher: on its own (it meets the loss itself), inside
// a driver wait (the watcher may end the run), or left there by the watcher, which ends it.
enum class DrawingPlace { kOwn, kDriverWait, kLeft };

struct Watch {
    std::atomic<bool> lost{false};
    // The thread the handler runs on, once it runs: a loss met again there returns failed.
    std::atomic<std::thread::id> handlingThread{};
    std::function<void()> handler;
    std::atomic<std::thread::id> drawingThread{};
    std::atomic<DrawingPlace> place{DrawingPlace::kOwn};
    std::atomic<::Display*> glfwDisplay{nullptr};
    // Xlib's own, for connections whose loss is not taken here.
    XIOErrorHandler xlibHandler = nullptr;
    struct sigaction previousFault {};
    std::once_flag begun;
    // Wakes the watcher: a loss met on any thread, or its stop. The process's, never closed,
    // so that a late wake-up never writes to a descriptor that names something else by then.
    std::atomic<int> wake{-1};
    std::atomic<bool> stopping{false};
    // Started and stopped on the drawing thread only.
    std::thread watcher;
};

// Made as the program loads and never destroyed: a loss can come while the process ends.
Watch& watch = *new Watch;

// Async-signal-safe: a fault handler may call it. A counter that is full wakes the watcher
// all the same.
void WakeWatcher() {
    const std::uint64_t one = 1;
    const int wake = watch.wake.load();
    if (wake >= 0 && ::write(wake, &one, sizeof one) < 0) return;
}

// Takes back the wake-ups counted so far.
void DrainWakeUps() {
    std::uint64_t count = 0;
    if (::read(watch.wake.load(), &count, sizeof count) < 0) return;
}

[[noreturn]] void StayOutForGood() {
    for (;;) ::pause();
}

// On whichever thread met the loss; never returns on the drawing thread with a handler.
void MeetLoss() {
    watch.lost.store(true);
    WakeWatcher();
    const std::thread::id self = std::this_thread::get_id();
    if (self != watch.drawingThread.load() || !watch.handler) return;
    std::thread::id none{};
    if (watch.handlingThread.compare_exchange_strong(none, self)) {
        watch.handler();
    } else if (none == self) {
        return;
    }
    // Ended here, or by the watcher: the thread stays out of GLFW and the driver. A handler
    // that comes back changes nothing.
    StayOutForGood();
}

// On the watcher, once it noted the loss: the run is ended from here only while the drawing
// thread waits inside the driver; elsewhere the drawing thread meets the loss itself.
void EndFromWatcher() {
    DrawingPlace waiting = DrawingPlace::kDriverWait;
    if (!watch.place.compare_exchange_strong(waiting, DrawingPlace::kLeft)) return;
    std::thread::id none{};
    if (!watch.handlingThread.compare_exchange_strong(none, std::this_thread::get_id())) return;
    // The drawing thread set the handler before its wait began, and sets none during it.
    watch.handler();
    StayOutForGood();
}

// The watcher's own copy of the connection, polled for the server's hang-up and read from
// never: what arrives stays Xlib's.
void WatchConnection(int connection) {
    pollfd fds[] = {{connection, POLLRDHUP, 0}, {watch.wake.load(), POLLIN, 0}};
    while (!watch.stopping.load() && !watch.lost.load()) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) watch.lost.store(true);
        if (fds[1].revents != 0) DrainWakeUps();
    }
    ::close(connection);
    if (!watch.stopping.load() && watch.lost.load()) EndFromWatcher();
}

// Bounded: the watcher waits on nothing but the connection and its wake-up. (It runs the
// handler only while the drawing thread, the one that stops it, is left in the driver.)
void StopWatcher() {
    if (!watch.watcher.joinable()) return;
    watch.stopping.store(true);
    WakeWatcher();
    if (watch.handlingThread.load() == watch.watcher.get_id()) {
        watch.watcher.detach();
    } else {
        watch.watcher.join();
    }
}

void StartWatcher(int connection) {
    StopWatcher();
    if (watch.wake.load() < 0) return;
    DrainWakeUps();
    watch.stopping.store(false);
    const int copy = ::fcntl(connection, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return;
    try {
        watch.watcher = std::thread(WatchConnection, copy);
    } catch (const std::system_error&) {
        // No watcher: the drawing thread still meets the loss in its calls.
        ::close(copy);
    }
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
    if (watch.lost.load() || GlfwConnectionBroken()) MeetLoss();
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
        watch.wake.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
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
    StartWatcher(ConnectionNumber(display));
}

void ForgetGlfwX11Display() {
    StopWatcher();
    watch.glfwDisplay.store(nullptr);
}

void InX11DriverWait(const std::function<void()>& calls) {
    struct Wait {
        Wait() {
            if (!entered) return;
            // Marked before the look at the loss, as the watcher notes the loss before its
            // look at the mark: one of the two sees the other.
            watch.place.store(DrawingPlace::kDriverWait);
            if (watch.lost.load()) MeetLoss();
        }
        ~Wait() {
            DrawingPlace waiting = DrawingPlace::kDriverWait;
            // Left by the watcher, which ends the run: nothing more of the run is touched here.
            if (entered && !watch.place.compare_exchange_strong(waiting, DrawingPlace::kOwn)) {
                StayOutForGood();
            }
        }
        const bool entered = std::this_thread::get_id() == watch.drawingThread.load() &&
                             static_cast<bool>(watch.handler);
    };
    const Wait wait;
    calls();
}

}  // namespace ovra::zenkard
