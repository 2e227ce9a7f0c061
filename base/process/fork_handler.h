// Objects that must act around fork(): each live ForkHandler is called just before a fork,
// and just after it in the parent and in the child.
//
//   class Reopener : public ovra::ForkHandler {
//       void OnAfterForkChild() override { ReopenFiles(); }
//   };
//
// The hooks run on the forking thread (and in the child's only thread); what a handler
// throws is caught and logged, never passed to the code that forks.
#pragma once

namespace ovra {

class ForkHandler {
public:
    // Registers the object. Throws ovra::Exception when the fork hooks cannot be installed.
    ForkHandler();
    ForkHandler(const ForkHandler&) = delete;
    ForkHandler& operator=(const ForkHandler&) = delete;
    virtual ~ForkHandler();

    virtual void OnBeforeFork() {}
    virtual void OnAfterForkParent() {}
    virtual void OnAfterForkChild() {}
};

// From now on no fork hook runs anything; nothing turns them on again.
void DisableForkHandlers();

}  // namespace ovra
