// POSIX signals turned into ordinary calls on one dedicated signal thread. The OS-level
// handler only counts an arrival and wakes the thread; the thread calls the handlers
// registered for the signal, in registration order. SIGCHLD goes to one-shot handlers
// registered per child (ovra::SigChldHandler): on each SIGCHLD the thread collects the
// status of every watched child with a non-blocking wait and hands it to that child's
// handlers exactly once.
//
//   void Watch(int child) {
//       auto& signals = ovra::SignalsManager::Instance();
//       auto handle = signals.DoAddHandler(SIGUSR1, [](int) { /* reload the settings */ });
//       signals.DoAddHandler(ovra::SigChldHandler(child, [](int pid, int status) {
//           // `pid` ended with `status`
//       }));
//       signals.RemoveHandler(handle);
//   }
//
// Handlers run with their collection's lock held: they may register or remove handlers of
// the other collection, never of their own, and must not call Disable. What they throw is
// logged, never propagated.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "base/process/program_exit_step.h"

namespace ovra {

// A one-shot handler for the end of one child: `callback(pid, status)` runs once on the
// signal thread with the raw waitpid status, or with -1 when the child was already
// collected elsewhere (or is no child of this process).
class SigChldHandler {
public:
    // Throws ovra::Exception "Передан недопустимый PID процесса <pid>" for a pid below 1.
    SigChldHandler(int pid, const std::function<void(int, int)>& callback);

    int pid;
    std::function<void(int, int)> callback;
};

class SignalsManager {
public:
    class Impl;
    using Handlers = std::multimap<int, std::function<void(int)>>;
    // The handle of an ordinary registration; see IsEmptyHandle.
    using HandlerHandle = Handlers::iterator;

    // The process-wide manager, created on first use with its signal thread started and
    // its SIGCHLD handler installed. It is a fork handler: its thread is paused across fork
    // and runs again at once in the parent, and in the child on the child's first call of
    // the manager (a child that only execs or exits starts no thread; signals arriving
    // before that call are handled then). It is never destroyed, and disabled at exit, normal
    // or quick. A failed creation throws, and the next call retries.
    static SignalsManager& Instance();

    // A separate manager with its own thread. Its SIGCHLD installation, like every OS-level
    // handler, reports arrivals to the process-wide manager; OnSignal feeds this one.
    SignalsManager();
    SignalsManager(const SignalsManager&) = delete;
    SignalsManager& operator=(const SignalsManager&) = delete;
    // Disables the manager first.
    ~SignalsManager();

    // Counts one arrival of `signal` (0..63) on this manager and wakes its thread, as the
    // OS-level handler does for the process-wide one.
    void OnSignal(int signal);
    // Installs the OS-level SIGCHLD handler again, after other code changed its disposition.
    void SetupSigChldHandler();

    // Registers `handler` for `signal` (0..63) after those already registered for it and
    // installs the OS-level handler. Throws ovra::Exception "Передан недопустимый код
    // сигнала <n>" for other numbers, and "Не удалось установить обработчик сигнала <n>.
    // <system text>" when the signal cannot be caught (SIGKILL, SIGSTOP). Once disabled,
    // registers nothing and returns an empty handle. Handlers for SIGCHLD are accepted but
    // never called: SIGCHLD arrivals go to the child handlers only.
    HandlerHandle DoAddHandler(int signal, const std::function<void(int)>& handler);
    // Registers a one-shot child handler and runs one SIGCHLD pass at once, so a child that
    // ended before the registration is still reported. The weak pointer expires once the
    // handler has fired. Once disabled, returns an empty pointer.
    std::weak_ptr<SigChldHandler> DoAddHandler(const SigChldHandler& handler);

    // Removes the registration; an empty handle does nothing.
    void RemoveHandler(const HandlerHandle& handle);
    // Removes the child handler if it has not fired yet. Takes the lock of the SIGCHLD
    // pass, also while a fork has the signal thread stopped: when it returns, no pass is still
    // calling the handler.
    void RemoveHandler(const std::weak_ptr<SigChldHandler>& handle);
    // True for the handle that a refused registration returns.
    bool IsEmptyHandle(const HandlerHandle& handle) const;

    // Stops the thread for good, drops all handlers and restores the default action of
    // every signal this manager installed; no fork starts the thread again, in either
    // process. A fork under way on another thread ends first. On the signal thread (an exit
    // in a handler) the thread ends once the handler returns.
    void Disable();

private:
    struct ProcessWideTag {};
    explicit SignalsManager(ProcessWideTag);

    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra
