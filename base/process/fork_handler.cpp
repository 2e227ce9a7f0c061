#include "base/process/fork_handler.h"

#include <cxxabi.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log/log_record.h"
#include "base/process/exception_text.h"
#include "base/process/process_fork_hooks.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

// How long the exit waits for a fork under way to end its hooks.
constexpr auto kExitGateWait = std::chrono::seconds(2);
// How long a fork that another thread begins once the exit is under way is held, so that
// the process ends before it walks the C library's list of fork hooks again.
constexpr auto kExitHold = std::chrono::seconds(2);
// How long a fork waits for one-time starts under way on other threads, and for the locks it
// holds across the fork.
constexpr auto kStartWait = detail::kForkWaitLimit;
constexpr auto kHeldLocksWait = detail::kForkWaitLimit;
// How often they look meanwhile.
constexpr auto kGatePoll = std::chrono::milliseconds(1);

// The sets of locks held across every fork (detail::HoldAcrossForks), in a table of fixed size:
// a fork copies it without the heap, so that its child's hooks free nothing (a sanitizer's
// allocator is not locked around a fork, and a child could wait on it for good).
struct HeldLocksTable {
    static constexpr std::size_t kCapacity = 8;
    std::array<detail::ForkHeldLocks, kCapacity> sets{};
    std::size_t count = 0;
};

struct ForkRegistry {
    std::atomic<bool> disabled{false};
    // One fork at a time: taken before the first hook before a fork, released after the last
    // hook after it, so that each fork hears its whole sequence. Released in the child by its
    // only thread, the one that took it.
    std::mutex forkGate;
    // Guards what follows. Never held while a handler runs, so handlers may be built and
    // destroyed meanwhile on any thread; held across the fork itself, so the child never
    // inherits it taken by a thread it does not have.
    std::mutex lock;
    std::condition_variable callEnded;
    std::vector<ForkHandler*> list;
    // The handlers every stage calls first, in this order; all of them in the list too.
    std::vector<ForkHandler*> first;
    // The handlers told of the fork under way, in walk order: the ones live when it began,
    // and those the forking thread built during the stage before the fork. A destroyed one
    // leaves a null behind, so the walk never calls it and the order stays.
    std::vector<ForkHandler*> told;
    // The handler a stage is calling now, and on which thread.
    ForkHandler* calling = nullptr;
    std::thread::id callingThread;
    // What the handlers threw before the fork, logged by the parent once the fork is over.
    std::vector<std::wstring> prepareFailures;
    // The locks held across every fork, and how many of them the fork under way took.
    HeldLocksTable heldLocks;
    std::size_t locksTaken = 0;
    // The threads that wait at the gate for another fork to end.
    std::vector<pthread_t> gateWaiters;
    // One-time starts under way (see detail::OneTimeStart), and the threads inside the hook
    // before a fork.
    std::atomic<int> starts{0};
    std::atomic<int> preparing{0};
    // Set by the exit's step, with the thread that runs it.
    std::atomic<bool> exiting{false};
    pthread_t exitingThread{};
    // The forks held since.
    std::atomic<int> heldBesideExit{0};
};

// Whether this thread runs the stage before the fork, and whether it holds the registry's
// lock across the fork (from the end of that stage until the hook after it).
thread_local bool t_preparing = false;
thread_local bool t_heldForFork = false;
// Whether this thread holds the fork gate: from its pass before the first hook of a fork to
// its release after the last. A fork made meanwhile on the thread (by a hook, or a signal
// handler interrupting one) is nested in that fork; the count of those under way.
thread_local bool t_holdsGate = false;
thread_local int t_nestedForks = 0;
// Whether this thread is inside a one-time start that forks wait for.
thread_local bool t_inStart = false;

void PrepareHook();
void ParentHook();
void ChildHook();

// The hooks stay with the process: dropped while the exit finalises this library, they would
// pull the C library's list from under a fork that another thread runs meanwhile.
ForkRegistry* CreateRegistry() {
    auto registry = std::make_unique<ForkRegistry>();
    if (const int error = detail::AddProcessForkHooks(&PrepareHook, &ParentHook, &ChildHook);
        error != 0) {
        errno = error;
        detail::ThrowInternalErrorFormat(
            L"Не удалось зарегистрировать обработчик клонирования процесса. %1%", GetSysErrorMsg());
    }
    return registry.release();
}

// Built on first use and never destroyed, so handlers that unregister during process exit
// still find it. A failed set-up throws out of the initialiser, and the next use retries.
ForkRegistry& GetRegistry() {
    static ForkRegistry* const registry = CreateRegistry();
    return *registry;
}

// Built while this library loads, before any thread of the program can fork: a child forked
// while another thread built it on first use would wait for good for that thread. A failure
// here is met again, and thrown, on first use.
[[maybe_unused]] const bool g_registryBuiltAtLoad = [] {
    try {
        GetRegistry();
    } catch (...) {
    }
    return true;
}();

// Nothing may leave a fork hook, not even a failure to log.
void LogHookErrors(const wchar_t* stageText, const std::vector<std::wstring>& errors) noexcept {
    for (const auto& error : errors) {
        try {
            auto record = log::LogRecord::Format(
                logging::Minimal, L"При выполнении обработчика %1% возникло исключение: %2%",
                stageText, error);
            record.SetMessageType(log::Error);
            log::Submit(std::move(record));
        } catch (...) {
        }
    }
}

// Runs `operation` on every handler told of the fork, without the lock (held on entry and
// on return); returns what they threw. The list may grow while it runs.
std::vector<std::wstring> RunHandlers(ForkRegistry& registry, std::unique_lock<std::mutex>& lock,
                                      void (ForkHandler::*operation)()) {
    std::vector<std::wstring> failures;
    for (std::size_t i = 0; i < registry.told.size(); ++i) {
        ForkHandler* handler = registry.told[i];
        if (!handler) continue;
        registry.calling = handler;
        registry.callingThread = std::this_thread::get_id();
        lock.unlock();
        try {
            (handler->*operation)();
        } catch (...) {
            try {
                failures.push_back(detail::CurrentExceptionText().value_or(L"неизвестная ошибка"));
            } catch (...) {
            }
        }
        lock.lock();
        registry.calling = nullptr;
        registry.callEnded.notify_all();
    }
    return failures;
}

constexpr const wchar_t* kBeforeForkText = L"перед клонированием процесса";

// Waits until no other fork is under way, at most `most`; the caller then holds the gate,
// and true is returned. Meanwhile the thread is known to be waiting: a hook of the other fork
// that waits for this thread to leave some work (a sink's worker, the signal thread) would
// wait for ever otherwise.
bool PassForkGate(ForkRegistry& registry, std::chrono::steady_clock::duration most =
                                              std::chrono::steady_clock::duration::max()) {
    const pthread_t self = pthread_self();
    if (registry.forkGate.try_lock()) return true;
    {
        std::lock_guard lock(registry.lock);
        registry.gateWaiters.push_back(self);
    }
    bool passed = true;
    if (most == std::chrono::steady_clock::duration::max()) {
        registry.forkGate.lock();
    } else {
        // Asked again and again rather than with a timed lock, which not every thread checker
        // sees taken.
        const auto deadline = std::chrono::steady_clock::now() + most;
        while (!(passed = registry.forkGate.try_lock()) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kGatePoll);
        }
    }
    std::lock_guard lock(registry.lock);
    auto& waiters = registry.gateWaiters;
    waiters.erase(std::find_if(waiters.begin(), waiters.end(),
                               [&](pthread_t waiter) { return pthread_equal(waiter, self); }));
    return passed;
}

// Waits, at most kStartWait, until no one-time start runs but this thread's own: the fork
// then copies none half made. The caller holds the gate, so none begins meanwhile.
void AwaitStarts(ForkRegistry& registry) {
    const int own = t_inStart ? 1 : 0;
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (registry.starts.load() > own && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kGatePoll);
}

// Takes the locks held across forks, after every handler's hook: a hook may log. Without the
// registry's lock (held on entry and on return), which a thread holding one of them may want
// to build a handler.
void TakeHeldLocks(ForkRegistry& registry, std::unique_lock<std::mutex>& lock) {
    const HeldLocksTable held = registry.heldLocks;
    lock.unlock();
    const auto deadline = std::chrono::steady_clock::now() + kHeldLocksWait;
    for (std::size_t i = 0; i < held.count; ++i) {
        try {
            held.sets[i].take(deadline);
        } catch (...) {
            // Nothing may leave a fork hook; what was not taken is not held.
        }
    }
    lock.lock();
    registry.locksTaken = held.count;
}

// Gives them back in reverse, before any handler's hook after the fork; returns them for their
// steps after the hooks. The registry's lock is held.
HeldLocksTable GiveBackHeldLocks(ForkRegistry& registry, bool inChild) {
    HeldLocksTable taken = registry.heldLocks;
    taken.count = std::exchange(registry.locksTaken, 0);
    for (std::size_t i = taken.count; i > 0; --i) taken.sets[i - 1].giveBack(inChild);
    return taken;
}

// Their steps once the hooks after the fork are through; nothing may leave a fork hook.
void RunAfterHooks(const HeldLocksTable& taken, bool inChild) noexcept {
    for (std::size_t i = 0; i < taken.count; ++i) {
        if (!taken.sets[i].afterHooks) continue;
        try {
            taken.sets[i].afterHooks(inChild);
        } catch (...) {
        }
    }
}

void PrepareHook() {
    detail::RegisterForkHooksEndAtExit();
    // A nested fork runs no hooks: the handlers are halfway through the sequence of the fork
    // that holds the gate, and none is made to hear a second one inside it. Its child has
    // the state of that moment and should exec or exit.
    if (t_holdsGate) {
        ++t_nestedForks;
        return;
    }
    ForkRegistry& registry = GetRegistry();
    if (registry.disabled.load()) return;
    ++registry.preparing;
    struct Leave {
        ForkRegistry& registry;
        ~Leave() { --registry.preparing; }
    } leave{registry};
    PassForkGate(registry);
    // Disabled meanwhile by the exit, which let the fork that held the gate end first.
    if (registry.disabled.load()) {
        registry.forkGate.unlock();
        return;
    }
    t_holdsGate = true;
    AwaitStarts(registry);
    std::unique_lock lock(registry.lock);
    // A handler marked first may not be registered yet: its class is still being built.
    const auto& list = registry.list;
    registry.told.clear();
    for (ForkHandler* handler : registry.first) {
        if (std::find(list.begin(), list.end(), handler) != list.end())
            registry.told.push_back(handler);
    }
    for (ForkHandler* handler : list) {
        if (std::find(registry.first.begin(), registry.first.end(), handler) ==
            registry.first.end())
            registry.told.push_back(handler);
    }
    t_preparing = true;
    registry.prepareFailures = RunHandlers(registry, lock, &ForkHandler::OnBeforeFork);
    t_preparing = false;
    TakeHeldLocks(registry, lock);
    t_heldForFork = true;
    lock.release();  // kept until the hook after the fork
}

// Failures are logged once the fork is over: making a record may build objects (the global
// log context) that register fork handlers themselves.
void AfterFork(void (ForkHandler::*operation)(), const wchar_t* stageText, bool inParent) {
    if (t_nestedForks > 0) {
        --t_nestedForks;
        return;
    }
    if (!t_heldForFork) return;
    t_heldForFork = false;
    ForkRegistry& registry = GetRegistry();
    // The child's copy may count waiters of threads it does not have, and waking them could
    // block: it starts afresh (the registry is never destroyed, so nothing is lost).
    if (!inParent) new (&registry.callEnded) std::condition_variable();
    std::unique_lock lock(registry.lock, std::adopt_lock);
    if (!inParent) {
        registry.gateWaiters.clear();
        // The starts of other threads never end here; one of this thread's goes on.
        registry.starts.store(t_inStart ? 1 : 0);
        registry.preparing.store(0);
    }
    const HeldLocksTable taken = GiveBackHeldLocks(registry, !inParent);
    // Whoever heard the hook before the fork hears this one, even when the handlers were
    // turned off meanwhile: a handler told of half a fork would wait for the rest for good.
    std::vector<std::wstring> failures = RunHandlers(registry, lock, operation);
    registry.told.clear();
    std::vector<std::wstring> prepareFailures;
    prepareFailures.swap(registry.prepareFailures);
    lock.unlock();
    registry.forkGate.unlock();
    t_holdsGate = false;
    // The child only inherits what failed in the parent, which logs it. In the order things
    // happened: what the handlers threw before the fork, what the hooks the C library ran
    // while the locks were held did, what the handlers threw after it.
    if (inParent) LogHookErrors(kBeforeForkText, prepareFailures);
    RunAfterHooks(taken, !inParent);
    LogHookErrors(stageText, failures);
}

// Holds a fork that another thread begins once the exit's step below has run, at most
// kExitHold, so that it does not walk the C library's list of fork hooks while the exit
// finalises the libraries and drops theirs from it. Added to that list by the exit itself: the
// last one there, it is the first hook a fork runs, and what the C library reads again at its
// place after a removal before it is still this hook.
void HoldBesideExit() {
    ForkRegistry& registry = GetRegistry();
    if (!registry.exiting.load() || pthread_equal(registry.exitingThread, pthread_self())) return;
    ++registry.heldBesideExit;
    std::this_thread::sleep_for(kExitHold);
}

// The exit's last use of the hooks, after the program's exit handlers and static destructors
// (see detail::RegisterForkHooksEndAtExit) and before the loader finalises any library: once a
// fork under way has ended them, forks of the threads still running run none, as after
// DisableForkHandlers, and those that begin later are held (see HoldBesideExit). What the exit
// finalises next drops the libraries' fork hooks from the C library's list, which a fork
// running a hook meanwhile would find shortened under it, and abort.
void EndHooksAtExit() {
    ForkRegistry& registry = GetRegistry();
    if (registry.exiting.load()) return;
    registry.exitingThread = pthread_self();
    registry.exiting.store(true);
    detail::AddProcessForkHooks(&HoldBesideExit, nullptr, nullptr);
    // An exit inside a hook: the fork under way is this thread's own.
    if (t_holdsGate) {
        registry.disabled.store(true);
        return;
    }
    // Bounded: a fork whose hook never ends must not keep the process from ending; the hooks
    // then stay on, as they were before this step.
    const auto deadline = std::chrono::steady_clock::now() + kExitGateWait;
    if (!PassForkGate(registry, kExitGateWait)) return;
    registry.disabled.store(true);
    registry.forkGate.unlock();
    // Forks that waited at the gate now leave the hook without running anything.
    while (registry.preparing.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kGatePoll);
}

void EndHooksAtExitStep(void*) { EndHooksAtExit(); }

// Registered while this library loads: the step then runs as the exit finalises this library,
// in a process whose first fork came before the program started.
[[maybe_unused]] const bool g_hooksEndAtExit = (std::atexit(&EndHooksAtExit), true);

void ParentHook() {
    AfterFork(&ForkHandler::OnAfterForkParent,
              L"после клонирования процесса (в родительском процессе)", true);
}
void ChildHook() {
    AfterFork(&ForkHandler::OnAfterForkChild, L"после клонирования процесса (в дочернем процессе)",
              false);
}

// The registry's lock, unless this thread holds it across the fork under way: the fork hooks
// that the C library runs meanwhile (those the program registered before this library loaded)
// may build and destroy handlers too, a log record's first use of the memory reader for one.
std::unique_lock<std::mutex> LockUnlessHeldForFork(ForkRegistry& registry) {
    if (t_heldForFork) return std::unique_lock(registry.lock, std::defer_lock);
    return std::unique_lock(registry.lock);
}

}  // namespace

ForkHandler::ForkHandler() { Register(); }

ForkHandler::ForkHandler(const ForkHandler&) : ForkHandler() {}

ForkHandler::ForkHandler(RegisterLater) { GetRegistry(); }

void ForkHandler::Register() {
    ForkRegistry& registry = GetRegistry();
    const auto lock = LockUnlessHeldForFork(registry);
    if (std::find(registry.list.begin(), registry.list.end(), this) != registry.list.end()) return;
    registry.list.push_back(this);
    // Built by a handler before the fork: complete by the time the walk reaches it, so it
    // hears the whole fork. One built elsewhere meanwhile hears none of it.
    if (t_preparing) registry.told.push_back(this);
}

ForkHandler::~ForkHandler() { Unregister(); }

void ForkHandler::Unregister() noexcept {
    ForkRegistry& registry = GetRegistry();
    auto lock = LockUnlessHeldForFork(registry);
    auto& list = registry.list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == this) {
            *it = list.back();
            list.pop_back();
            break;
        }
    }
    for (auto& told : registry.told) {
        if (told == this) told = nullptr;
    }
    registry.first.erase(std::remove(registry.first.begin(), registry.first.end(), this),
                         registry.first.end());
    // A stage calling this handler on another thread is waited for; one calling it on this
    // thread is the caller of this destructor. Across the fork no stage calls any.
    if (!lock.owns_lock()) return;
    registry.callEnded.wait(lock, [&] {
        return registry.calling != this || registry.callingThread == std::this_thread::get_id();
    });
}

void DisableForkHandlers() { GetRegistry().disabled.store(true); }

// The exit runs its steps from the last registered back, and the loader's finalisation of the
// libraries was registered as the program started, after the libraries' own start-up code: a
// step registered later, filed under no library, runs before it. Registered first thing by the
// program (program_exit_step.h), before it makes any exit handler or static object, the step
// runs after all of them, the last before that finalisation. A program that includes none of
// the headers registers it with its first fork: forks beside an exit are what it is for.
void detail::RegisterForkHooksEndAtExit() {
    static std::atomic<bool> registered{false};
    if (!registered.exchange(true)) abi::__cxa_atexit(&EndHooksAtExitStep, nullptr, nullptr);
}

int detail::ForksHeldBesideExit() { return GetRegistry().heldBesideExit.load(); }

detail::OneTimeStart::OneTimeStart() {
    // Inside a hook the fork under way is this thread's; inside a start, counted already.
    if (t_holdsGate || t_inStart) return;
    ForkRegistry& registry = GetRegistry();
    PassForkGate(registry);
    ++registry.starts;
    registry.forkGate.unlock();
    t_inStart = true;
    counted_ = true;
}

detail::OneTimeStart::~OneTimeStart() {
    if (!counted_) return;
    t_inStart = false;
    --GetRegistry().starts;
}

void detail::HoldAcrossForks(ForkHeldLocks locks) {
    ForkRegistry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    HeldLocksTable& table = registry.heldLocks;
    if (table.count == HeldLocksTable::kCapacity)
        throw std::length_error("more sets of locks held across forks than there is room for");
    table.sets[table.count++] = locks;
}

void detail::UnlockInForkChild(pthread_mutex_t& mutex) {
    mutex.__data.__owner = static_cast<int>(::syscall(SYS_gettid));
    pthread_mutex_unlock(&mutex);
}

bool detail::IsWaitingToFork(pthread_t thread) {
    ForkRegistry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    return std::any_of(registry.gateWaiters.begin(), registry.gateWaiters.end(),
                       [&](pthread_t waiter) { return pthread_equal(waiter, thread); });
}

void detail::CallForkHandlerFirst(ForkHandler& handler) {
    ForkRegistry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    if (std::find(registry.first.begin(), registry.first.end(), &handler) == registry.first.end())
        registry.first.push_back(&handler);
}

}  // namespace ovra
