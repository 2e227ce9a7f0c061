// Objects that act around fork(): just before it, and just after it in the parent and in
// the child. Every live ovra::ForkHandler is recorded in one process-wide registry whose
// pthread_atfork hooks call it.
//
//   class Statm : public ovra::ForkHandler {
//       void OnAfterForkChild() override { Reopen(); }   // the inherited one is the parent's
//       void Reopen() { /* open /proc/self/statm again */ }
//   };
//
// Forks run one at a time: a thread that forks while another fork is under way waits before
// any hook runs, so each fork hears its whole sequence. A fork made on the thread that runs a
// fork's hooks (by a hook, or by a signal handler that interrupts one) returns without hooks:
// the handlers are halfway through the other fork. Its child gets the state of that moment
// and runs no hooks for its own forks either, so it should exec or exit. Each handler hears
// both halves of a fork or neither: those live when it begins, and those a hook builds before
// the fork, are told; others built meanwhile are not. Hooks run without the registry's lock,
// so any thread (a hook too, or a fork hook of the program, see ForkHeldLocks) may build and
// destroy handlers meanwhile; a handler destroyed while a hook of it runs on another thread
// waits for that hook.
// What a hook throws is logged as an ERROR record and never reaches the forking code.
// The hooks stay with the process until it ends. Its exit, after the program's exit handlers
// and static destructors and before the loader finalises any library, lets a fork under way end
// its hooks; from then on forks run none, as after DisableForkHandlers, and a fork that another
// thread begins is held (at most 2 s) until the process has ended. docs/libraries.md says which
// exits still meet the C library's own race.
// SocketMultiplexor::Stop(), exit() and starting an ovra::Process (also in the child of a fork
// made inside a hook) are not for hooks: each may wait for good for the fork it is part of.
#pragma once

#include <pthread.h>

#include <chrono>
#include <thread>

#include "base/process/program_exit_step.h"

namespace ovra {

class ForkHandler {
public:
    // Registers the object at the end of the registry's list. Throws ovra::Exception when
    // the registry cannot install its fork hooks.
    ForkHandler();
    // A copy is a new registration.
    ForkHandler(const ForkHandler&);
    ForkHandler& operator=(const ForkHandler&) { return *this; }
    // Unregisters (see Unregister).
    virtual ~ForkHandler();

    // In the forking thread, before the fork.
    virtual void OnBeforeFork() {}
    // In the parent, after the fork.
    virtual void OnAfterForkParent() {}
    // In the child's only thread, after the fork.
    virtual void OnAfterForkChild() {}

protected:
    // A handler registered by the constructor above is heard by a fork on another thread
    // while its own class is still being built, and again while it is being destroyed. A
    // class that may be built or destroyed while other threads fork takes this constructor
    // instead, calls Register() as its constructor's last step and Unregister() before its
    // destructor destroys what its hooks use:
    //
    //   class Cache : public ovra::ForkHandler {
    //   public:
    //       Cache() : ForkHandler(kRegisterLater) { Register(); }
    //       ~Cache() override { Unregister(); }
    //       void OnAfterForkChild() override { entries_.clear(); }
    //   private:
    //       std::map<int, int> entries_;
    //   };
    struct RegisterLater {};
    static constexpr RegisterLater kRegisterLater{};
    // Makes sure the registry exists (throws as the constructor above), registers nothing.
    explicit ForkHandler(RegisterLater);
    // Registers the object at the end of the registry's list, once.
    void Register();
    // Unregisters: the handler at the end of the list takes this one's place. A hook of this
    // handler running on another thread is waited for. Nothing when not registered.
    void Unregister() noexcept;
};

// From now on no fork begins its hooks, also for handlers registered later; a fork under
// way on another thread ends the hooks it began, so each handler still hears both halves of
// it. One-way.
void DisableForkHandlers();

namespace detail {

// Every stage calls `handler` (a registered one) before the others, in the order so marked:
// for a handler whose hook stops a thread that the others' hooks could hold up.
void CallForkHandlerFirst(ForkHandler& handler);

// Whether `thread` waits to fork until the fork under way ends. A hook that waits for another
// thread to leave some work stops waiting when that thread is found here: it cannot move on
// before the fork of the hook has ended, and it stands at a point where it forks itself.
bool IsWaitingToFork(pthread_t thread);

// Registers, once, the exit's step that ends the fork hooks (see the file comment), filed
// under no library. The exit runs it after the exit handlers and static destructors registered
// later: called first thing in a program (program_exit_step.h, which every header of the
// libraries includes, calls it as the program starts), it runs after all of the program's, the
// last step before the loader finalises the libraries. Otherwise the program's first fork
// registers it.
void RegisterForkHooksEndAtExit();

// How many forks that other threads began were held since the exit's step ran.
int ForksHeldBesideExit();

// How long a fork's hooks wait for work of other threads: one-time starts under way, the locks
// held across forks, an asynchronous sink's worker inside its inner sink.
inline constexpr std::chrono::seconds kForkWaitLimit{2};

// Locks that short, bounded work holds (a log record written, a block taken from a pool), held
// across every fork as the C library holds its own: `take` runs after every handler's hook
// before the fork, `giveBack` in the parent and in the child before any hook after it, so a
// child forked beside that work, by any thread, finds those locks free and what they guard
// whole. `take` takes its locks in the order the work takes them, none waiting past
// `deadline` (one still held then is left as it is, and not given back); `giveBack` releases
// what it took. Neither may log, fork or wait for anything but those locks, and no such lock
// may be held across a callback, a wait without bound or a fork. Meanwhile the forking thread
// runs the fork hooks that the C library calls in that span (those registered before this
// library loaded: their hook before the fork after this library's, their hooks after it
// before this library's); work they do on that thread must not wait for the locks it holds.
// `afterHooks` (may be null) runs on that thread, in the parent and in the child, once the
// hooks after the fork are through and the next fork may begin; it may log. Registered for
// the life of the process, at most 8 sets (one more throws std::length_error); each fork
// takes them in the order registered, gives them back in reverse and calls `afterHooks` in the
// order registered.
struct ForkHeldLocks {
    void (*take)(std::chrono::steady_clock::time_point deadline);
    void (*giveBack)(bool inChild);
    void (*afterHooks)(bool inChild);
};
void HoldAcrossForks(ForkHeldLocks locks);

// Takes `lock` (a try_lock, again and again) for a fork's ForkHeldLocks; false when it is still
// held at `deadline`.
template <class Lock>
bool TakeForFork(Lock& lock, std::chrono::steady_clock::time_point deadline) {
    for (int tries = 0; !lock.try_lock(); ++tries) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (tries < 1000) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    return true;
}

// Releases, in a fork child, a mutex that the child's thread took in the parent before the
// fork: a recursive or error-checking mutex knows its owner by thread id, and the child's
// thread has an id of its own.
void UnlockInForkChild(pthread_mutex_t& mutex);

// Held across a one-time start of process-wide state (a function-local static and what its
// initialiser builds): a fork of another thread waits, before its hooks and at most 2 s, for
// the starts under way to end, and none begins while a fork runs its hooks. A fork child thus
// never inherits a start half made, whose thread it does not have and would wait for, for
// good.
//
//   std::map<int, int>& Table() {
//       static std::atomic<std::map<int, int>*> made{nullptr};
//       if (auto* table = made.load()) return *table;
//       ovra::detail::OneTimeStart start;
//       static auto* const table = new std::map<int, int>{{1, 2}};
//       made.store(table);
//       return *table;
//   }
class OneTimeStart {
public:
    OneTimeStart();
    ~OneTimeStart();
    OneTimeStart(const OneTimeStart&) = delete;
    OneTimeStart& operator=(const OneTimeStart&) = delete;

private:
    bool counted_ = false;
};

}  // namespace detail

}  // namespace ovra
