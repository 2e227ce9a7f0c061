// Objects that act around fork(): just before it, and just after it in the parent and in
// the child. Every live ovra::ForkHandler is recorded in one process-wide registry whose
// pthread_atfork hooks call it.
//
//   class Statm : public ovra::ForkHandler {
//       void OnAfterForkChild() override { Reopen(); }   // the inherited one is the parent's
//   };
//
// Hooks run with the registry's lock held, from the hook before the fork until the hook after
// it, so each handler hears both halves or neither: a hook must not build or destroy a
// ForkHandler.
// What a hook throws is logged as an ERROR record and never reaches the forking code.
#pragma once

namespace ovra {

class ForkHandler {
public:
    // Registers the object at the end of the registry's list. Throws ovra::Exception when
    // the registry cannot install its fork hooks.
    ForkHandler();
    // A copy is a new registration.
    ForkHandler(const ForkHandler&);
    ForkHandler& operator=(const ForkHandler&) { return *this; }
    // Unregisters: the handler at the end of the list takes this one's place.
    virtual ~ForkHandler();

    // In the forking thread, before the fork.
    virtual void OnBeforeFork() {}
    // In the parent, after the fork.
    virtual void OnAfterForkParent() {}
    // In the child's only thread, after the fork.
    virtual void OnAfterForkChild() {}
};

// From now on no fork hook runs anything, also for handlers registered later. One-way.
void DisableForkHandlers();

}  // namespace ovra
