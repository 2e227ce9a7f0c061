#include "base/process/signals_manager.h"

#include <pthread.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/process/exception_text.h"
#include "base/process/fork_handler.h"
#include "base/process/quick_exit.h"
#include "base/process/semaphore.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra {

class SignalsManager::Impl : public ForkHandler {
public:
    static constexpr int kSignalCount = 64;

    // Its hooks run before any other handler's: the signal thread, joined before the fork,
    // may be in a handler that waits for what the others' hooks take (a sink's worker).
    Impl() : ForkHandler(kRegisterLater), wake_(std::make_unique<Semaphore>(0)) {
        children_.max_load_factor(1.0f);
        detail::CallForkHandlerFirst(*this);
        Register();
    }
    ~Impl() override;

    // The step of the OS-level handler: async-signal-safe, no allocation, no lock.
    void Count(int signal) noexcept {
        pending_[signal].fetch_add(1);
        sem_post(wake_->NativeHandle());
    }

    void InstallOsHandler(int signal);
    HandlerHandle AddHandler(int signal, const std::function<void(int)>& handler);
    std::weak_ptr<SigChldHandler> AddChildHandler(const SigChldHandler& handler);
    void RemoveHandler(const HandlerHandle& handle);
    void RemoveChildHandler(const std::weak_ptr<SigChldHandler>& handle);
    // The end of the handlers never moves: no lock, which a fork child may have lost.
    bool IsEmptyHandle(const HandlerHandle& handle) const { return handle == handlers_.end(); }
    void Disable();
    void StartSignalProcessorThread();
    // Starts the signal thread that a fork child deferred; does nothing otherwise.
    void StartDeferredThread();
    bool OnSignalThread() const;

    void OnBeforeFork() override;
    void OnAfterForkParent() override;
    void OnAfterForkChild() override;

private:
    void ProcessSignals();
    void ChildPass();
    void Dispatch(int signal);
    // Sets the stopped flag, wakes the thread and joins it unless called on it.
    void StopThread();
    // Ends the signal thread for good, the last step of Disable.
    void EndThread();

    std::atomic<uint64_t> installed_{0};
    std::array<std::atomic<int>, kSignalCount> pending_{};
    boost::thread thread_;
    std::unique_ptr<Semaphore> wake_;
    Handlers handlers_;
    boost::recursive_mutex handlersLock_;
    std::unordered_set<std::shared_ptr<SigChldHandler>> children_{1};
    boost::recursive_mutex childLock_;
    std::atomic<bool> stopped_{false};
    // Set by Disable, for good. Apart from the stopped flag, which a fork sets as well: a fork
    // under way neither makes a disabling do nothing nor starts the thread again after it.
    std::atomic<bool> disabled_{false};
    // Set in a fork child until its first use of the manager starts the signal thread: a
    // child of a threaded process may run only async-signal-safe code until it execs, so
    // the child hook starts no thread. Arrivals are counted meanwhile and handled then.
    std::atomic<bool> deferred_{false};
    // Orders a deferred start against Disable; held across a fork (taken before it,
    // released after it on both sides) so that the child never inherits it locked.
    std::mutex startLock_;
    bool heldForFork_ = false;
    // The signal thread's handle while it runs, under startLock_.
    pthread_t threadHandle_{};
    // Set before a fork (until the hooks after it) when the signal thread, in a handler,
    // waits to fork itself: it was not joined and goes on once this fork is over.
    bool parkedForFork_ = false;
    // Set before a fork made by a handler on the signal thread itself, until the hooks after
    // it: that thread goes on after the handler, so no other one may start in the parent.
    bool forkOnSignalThread_ = false;
    // Set before a fork whose hook holds both handler locks, until the hooks after it.
    bool handlerLocksHeld_ = false;
};

namespace {

// The manager that the OS-level handler reports to.
std::atomic<SignalsManager::Impl*> g_processManager{nullptr};

void OsSignalHandler(int signal) {
    const int savedErrno = errno;
    if (static_cast<unsigned>(signal) < SignalsManager::Impl::kSignalCount) {
        if (auto* manager = g_processManager.load()) manager->Count(signal);
    }
    errno = savedErrno;
}

void CountOnProcessManager(int signal) { OsSignalHandler(signal); }

// The signal thread's manager, on that thread.
thread_local const SignalsManager::Impl* t_signalThreadOf = nullptr;

// At exit, normal or quick.
void DisableProcessManager() {
    if (auto* manager = g_processManager.load()) manager->Disable();
}

void LogHandlerError(int signal) {
    const auto text = detail::CurrentExceptionText();
    const std::wstring prefix = L"Во время обработки сигнала " + std::to_wstring(signal);
    ErrorMsg(text ? prefix + L" возникла ошибка. " + *text
                  : prefix + L" возникла неизвестная ошибка");
}

// The raw status of the child, -1 when it is no child (any more), nothing while it runs.
std::optional<int> WaitNoHang(int pid) {
    errno = 0;
    int status = 0;
    const pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == -1 && errno == ECHILD) return -1;
    if (result > 0) return status;
    return std::nullopt;
}

}  // namespace

SignalsManager::Impl::~Impl() {
    SignalsManager::Impl* self = this;
    g_processManager.compare_exchange_strong(self, nullptr);
    Disable();
    Unregister();
}

void SignalsManager::Impl::InstallOsHandler(int signal) {
    struct sigaction action {};
    action.sa_handler = &OsSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    bool failed = sigaction(signal, &action, nullptr) != 0;
    if (!failed) {
        if (const int error = pthread_sigmask(SIG_UNBLOCK, &set, nullptr); error != 0) {
            errno = error;
            failed = true;
        }
    }
    if (failed) {
        detail::ThrowInternalErrorFormat(L"Не удалось установить обработчик сигнала %1%. %2%",
                                         signal, GetSysErrorMsg());
    }
    installed_.fetch_or(uint64_t{1} << signal);
}

SignalsManager::HandlerHandle SignalsManager::Impl::AddHandler(
    int signal, const std::function<void(int)>& handler) {
    StartDeferredThread();
    // Also while a fork has the thread stopped: the handler is kept for the thread that runs
    // after it. Checked before the lock too, which the child of a fork that met a disabling
    // may have lost.
    if (disabled_.load()) return handlers_.end();
    boost::lock_guard<boost::recursive_mutex> lock(handlersLock_);
    if (disabled_.load()) return handlers_.end();
    if (static_cast<unsigned>(signal) >= kSignalCount) {
        detail::ThrowInternalErrorFormat(L"Передан недопустимый код сигнала %1%", signal);
    }
    InstallOsHandler(signal);
    // A multimap inserts after the elements with an equal key: registration order.
    return handlers_.emplace(signal, handler);
}

std::weak_ptr<SigChldHandler> SignalsManager::Impl::AddChildHandler(const SigChldHandler& handler) {
    StartDeferredThread();
    // Also while a fork has the thread stopped: a child that ends meanwhile is reported
    // after the fork, and its status recorded.
    if (disabled_.load()) return {};
    std::shared_ptr<SigChldHandler> stored;
    {
        boost::lock_guard<boost::recursive_mutex> lock(childLock_);
        InstallOsHandler(SIGCHLD);
        stored = std::make_shared<SigChldHandler>(handler);
        children_.insert(stored);
    }
    // A child that ended before the registration sent its SIGCHLD already.
    CountOnProcessManager(SIGCHLD);
    return stored;
}

void SignalsManager::Impl::RemoveHandler(const HandlerHandle& handle) {
    StartDeferredThread();
    // The disabling has dropped every handler, and the handle with it.
    if (disabled_.load()) return;
    boost::lock_guard<boost::recursive_mutex> lock(handlersLock_);
    if (!disabled_.load() && handle != handlers_.end()) handlers_.erase(handle);
}

void SignalsManager::Impl::RemoveChildHandler(const std::weak_ptr<SigChldHandler>& handle) {
    StartDeferredThread();
    // Also while a fork has the thread stopped: taking the lock makes sure that no pass still
    // calls the handler, and that a pass which collected its child has told every handler.
    if (disabled_.load()) return;
    boost::lock_guard<boost::recursive_mutex> lock(childLock_);
    if (auto handler = handle.lock()) children_.erase(handler);
}

void SignalsManager::Impl::Disable() {
    if (disabled_.exchange(true)) return;
    stopped_.store(true);
    deferred_.store(false);
    sem_post(wake_->NativeHandle());
    {
        boost::lock_guard<boost::recursive_mutex> lock(childLock_);
        children_.clear();
    }
    {
        boost::lock_guard<boost::recursive_mutex> lock(handlersLock_);
        handlers_.clear();
    }
    const uint64_t installed = installed_.load();
    for (int signal = 0; signal < kSignalCount; ++signal) {
        if ((installed & (uint64_t{1} << signal)) == 0) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    EndThread();
}

bool SignalsManager::Impl::OnSignalThread() const { return t_signalThreadOf == this; }

void SignalsManager::Impl::EndThread() {
    if (OnSignalThread()) {
        // An exit in a handler: the thread ends when the handler returns. A fork under way
        // holds the handle meanwhile and waits for that.
        if (startLock_.try_lock()) {
            if (thread_.joinable()) thread_.detach();
            startLock_.unlock();
        }
        return;
    }
    boost::thread ending;
    {
        // Taken once a fork under way has ended, whose hooks hold the handle until then. The
        // flag is set again under it: a start that came first cleared it.
        std::lock_guard<std::mutex> lock(startLock_);
        stopped_.store(true);
        sem_post(wake_->NativeHandle());
        ending = std::move(thread_);
    }
    // Without the lock: a handler that forks meanwhile takes it in the hook before its fork.
    if (ending.joinable()) ending.join();
}

void SignalsManager::Impl::StopThread() {
    stopped_.store(true);
    sem_post(wake_->NativeHandle());
    if (thread_.get_id() == boost::this_thread::get_id()) {
        thread_.detach();
    } else if (thread_.joinable()) {
        thread_.join();
    }
}

void SignalsManager::Impl::OnBeforeFork() {
    if (OnSignalThread()) {
        // A handler forks, holding a handler lock, which other forks' hooks take after this
        // one. It holds the fork gate, so only short sections (a start, the end of a
        // disabling) can hold this lock now.
        while (!startLock_.try_lock()) std::this_thread::yield();
    } else {
        startLock_.lock();
    }
    heldForFork_ = true;
    // Disabled: the disabling ends the thread.
    if (stopped_.load() || disabled_.load()) return;
    if (thread_.get_id() == boost::this_thread::get_id()) {
        forkOnSignalThread_ = true;
        return;
    }
    if (!thread_.joinable()) {
        StopThread();
    } else {
        stopped_.store(true);
        sem_post(wake_->NativeHandle());
        // A handler that forks itself meanwhile waits for this fork to end: the thread cannot
        // be joined then, and stays the signal thread.
        while (!thread_.try_join_for(boost::chrono::milliseconds(10))) {
            if (detail::IsWaitingToFork(threadHandle_)) {
                parkedForFork_ = true;
                return;
            }
        }
    }
    // Registrations go on while the thread is stopped: the handler locks are held across the
    // fork, so that the child never inherits one taken by a thread it does not have. Their
    // holders now only register, remove or drop handlers; taken without an order between
    // them, which the signal thread's handlers take in either order.
    for (boost::recursive_mutex* lock : {&childLock_, &handlersLock_}) {
        while (!lock->try_lock()) std::this_thread::yield();
    }
    handlerLocksHeld_ = true;
}

void SignalsManager::Impl::OnAfterForkParent() {
    if (std::exchange(handlerLocksHeld_, false)) {
        handlersLock_.unlock();
        childLock_.unlock();
    }
    if (disabled_.load()) {
        // Stays stopped: a thread that was left running in a handler ends after it.
        forkOnSignalThread_ = false;
        parkedForFork_ = false;
    } else if (std::exchange(forkOnSignalThread_, false)) {
        // The handler returns to the loop: a second thread would take the wake-ups meant
        // for it, and a later fork would wait for ever to join a thread never woken.
    } else if (std::exchange(parkedForFork_, false)) {
        // The thread waits at the gate until the fork is over, so it never saw the flag.
        stopped_.store(false);
    } else {
        StartSignalProcessorThread();
    }
    if (std::exchange(heldForFork_, false)) startLock_.unlock();
}

void SignalsManager::Impl::OnAfterForkChild() {
    if (disabled_.load()) {
        // Stays disabled, its locks never taken again; a handle left by the disabling names
        // a thread the child lacks.
        forkOnSignalThread_ = false;
        parkedForFork_ = false;
        handlerLocksHeld_ = false;
        if (thread_.joinable()) thread_.detach();
        if (std::exchange(heldForFork_, false)) startLock_.unlock();
        return;
    }
    // The forking handler's thread is the child's only one; the child starts its own
    // signal thread when it needs one.
    if (std::exchange(forkOnSignalThread_, false) && thread_.joinable()) thread_.detach();
    const bool parked = std::exchange(parkedForFork_, false);
    // Parked: the thread the child does not have stopped inside a pass, holding its lock,
    // and its handle cannot be joined here. Otherwise the forking thread holds both locks,
    // under a thread id of the parent's that they keep: made again either way.
    const bool heldHere = std::exchange(handlerLocksHeld_, false);
    if (heldHere) {
        // This thread took them before the fork. Its id changed with the fork, so the unlock
        // may be refused; it still tells the thread checker that they are free again.
        (void)::pthread_mutex_unlock(handlersLock_.native_handle());
        (void)::pthread_mutex_unlock(childLock_.native_handle());
    }
    if (parked || heldHere) {
        new (&handlersLock_) boost::recursive_mutex();
        new (&childLock_) boost::recursive_mutex();
    }
    if (parked && thread_.joinable()) thread_.detach();
    stopped_.store(false);
    deferred_.store(true);
    if (std::exchange(heldForFork_, false)) startLock_.unlock();
}

void SignalsManager::Impl::StartDeferredThread() {
    if (!deferred_.load()) return;
    std::lock_guard<std::mutex> lock(startLock_);
    if (!deferred_.exchange(false) || stopped_.load() || disabled_.load()) return;
    StartSignalProcessorThread();
}

void SignalsManager::Impl::StartSignalProcessorThread() {
    deferred_.store(false);
    stopped_.store(false);
    // A thread still attached here was told to stop from itself and ends on its own.
    if (thread_.joinable()) thread_.detach();
    thread_ = boost::thread([this] { ProcessSignals(); });
    threadHandle_ = thread_.native_handle();
}

void SignalsManager::Impl::ProcessSignals() {
    t_signalThreadOf = this;
    for (;;) {
        bool woken = false;
        try {
            woken = wake_->TimedWait(Semaphore::kInfinite);
        } catch (...) {
            return;  // already logged; nothing would wake this thread again
        }
        if (stopped_.load()) return;
        if (!woken) continue;
        for (int signal = 0; signal < kSignalCount; ++signal) {
            if (pending_[signal].load() < 1) continue;
            pending_[signal].fetch_sub(1);
            try {
                if (signal == SIGCHLD) {
                    ChildPass();
                } else {
                    Dispatch(signal);
                }
            } catch (...) {
                LogHandlerError(signal);
            }
        }
    }
}

void SignalsManager::Impl::ChildPass() {
    boost::lock_guard<boost::recursive_mutex> lock(childLock_);
    // One waitpid per pid and pass, however many handlers watch it: a second wait would
    // find the child gone.
    std::unordered_map<int, std::optional<int>> outcomes;
    std::vector<std::shared_ptr<SigChldHandler>> fired;
    for (const auto& handler : children_) {
        auto [it, inserted] = outcomes.try_emplace(handler->pid);
        if (inserted) it->second = WaitNoHang(handler->pid);
        if (!it->second) continue;
        fired.push_back(handler);
        // Caught per callback, so one failing callback neither starves the others of a
        // status that is gone after this pass nor lets a fired handler fire again.
        try {
            handler->callback(handler->pid, *it->second);
        } catch (...) {
            LogHandlerError(SIGCHLD);
        }
    }
    for (const auto& handler : fired) children_.erase(handler);
}

void SignalsManager::Impl::Dispatch(int signal) {
    boost::lock_guard<boost::recursive_mutex> lock(handlersLock_);
    const auto [first, last] = handlers_.equal_range(signal);
    for (auto it = first; it != last; ++it) it->second(signal);
}

SigChldHandler::SigChldHandler(int pid, const std::function<void(int, int)>& callback)
    : pid(pid), callback(callback) {
    if (pid < 1) {
        detail::ThrowInternalErrorFormat(L"Передан недопустимый PID процесса %1%", pid);
    }
}

SignalsManager& SignalsManager::Instance() {
    static std::atomic<SignalsManager*> made{nullptr};
    if (SignalsManager* manager = made.load()) return *manager;
    // Made whole before a fork of another thread copies it: a child that found it half made
    // would wait for good for the thread making it, which it does not have.
    detail::OneTimeStart start;
    // Never destroyed, as other process-wide state: threads that fork or use it while the
    // process exits still find it. It is disabled at exit instead, where its destruction was.
    static SignalsManager* const manager = [] {
        auto* created = new SignalsManager(ProcessWideTag{});
        std::atexit(&DisableProcessManager);
        return created;
    }();
    made.store(manager);
    return *manager;
}

SignalsManager::SignalsManager() : impl_(std::make_unique<Impl>()) {
    impl_->StartSignalProcessorThread();
    impl_->InstallOsHandler(SIGCHLD);
}

SignalsManager::SignalsManager(ProcessWideTag) : impl_(std::make_unique<Impl>()) {
    g_processManager.store(impl_.get());
    static const bool quickExitRegistered = (OnQuickExit(&DisableProcessManager), true);
    (void)quickExitRegistered;
    impl_->StartSignalProcessorThread();
    impl_->InstallOsHandler(SIGCHLD);
}

SignalsManager::~SignalsManager() = default;

void SignalsManager::OnSignal(int signal) {
    impl_->StartDeferredThread();
    if (static_cast<unsigned>(signal) < Impl::kSignalCount) impl_->Count(signal);
}

void SignalsManager::SetupSigChldHandler() {
    impl_->StartDeferredThread();
    impl_->InstallOsHandler(SIGCHLD);
}

SignalsManager::HandlerHandle SignalsManager::DoAddHandler(
    int signal, const std::function<void(int)>& handler) {
    return impl_->AddHandler(signal, handler);
}

std::weak_ptr<SigChldHandler> SignalsManager::DoAddHandler(const SigChldHandler& handler) {
    return impl_->AddChildHandler(handler);
}

void SignalsManager::RemoveHandler(const HandlerHandle& handle) { impl_->RemoveHandler(handle); }

void SignalsManager::RemoveHandler(const std::weak_ptr<SigChldHandler>& handle) {
    impl_->RemoveChildHandler(handle);
}

bool SignalsManager::IsEmptyHandle(const HandlerHandle& handle) const {
    return impl_->IsEmptyHandle(handle);
}

void SignalsManager::Disable() { impl_->Disable(); }

}  // namespace ovra
