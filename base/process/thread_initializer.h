// The process-wide registry of per-thread set-up: pairs of factories whose actions run on
// every thread the library starts. An initialiser factory runs on the starting thread and
// returns the action the new thread runs before its work; a de-initialiser factory's action
// runs when that work ends.
//
//   static thread_local bool tracing = false;   // a switch each new thread takes over
//   static ovra::ThreadInitializer::Registrator reg(
//       [] { bool flag = tracing; return std::function<void()>([flag] { tracing = flag; }); },
//       [] { return std::function<void()>([] { tracing = false; }); });
//   auto init = ovra::ThreadInitializer::Instance().Callbacks();   // on the starting thread
#pragma once

#include <functional>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

class ThreadInitializer {
public:
    using Action = std::function<void()>;
    using ActionFactory = std::function<Action()>;

    // Made on first use, lives until process exit.
    static ThreadInitializer& Instance();

    // Appends each non-empty factory to its list, in registration order.
    void AddFunc(const ActionFactory& init, const ActionFactory& deinit);
    // Calls every initialiser factory on the calling thread; the actions, in order.
    std::vector<Action> Callbacks() const;
    // The same for the de-initialiser factories.
    std::vector<Action> DeinitCallbacks() const;

    // Registers its pair at construction; meant as a static object made at library load.
    class Registrator {
    public:
        Registrator(const ActionFactory& init, const ActionFactory& deinit);

    private:
        ActionFactory init_;
        ActionFactory deinit_;
    };

private:
    ThreadInitializer() = default;
    struct Lists;
};

}  // namespace ovra
