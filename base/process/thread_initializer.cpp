/*
 * Keeps two process-wide lists of factories, one for set-up and one for clean-up, under a single
 * mutex, and calls a whole list on request to make a fresh set of actions.
 */
#include "base/process/thread_initializer.h"

#include <mutex>

namespace ovra {

// Registration is expected at load time, but a lock keeps a late registration from racing
// a thread start.
struct ThreadInitializer::Lists {
    std::mutex mutex;
    std::vector<ActionFactory> init;
    std::vector<ActionFactory> deinit;

    static Lists& Get() {
        // Built on first use, so a static Registrator in another source file can register before
        // this file's own statics are initialised.
        static Lists lists;
        return lists;
    }

    static std::vector<Action> Run(std::vector<ActionFactory> Lists::*list) {
        std::vector<ActionFactory> factories;
        {
            Lists& l = Get();
            std::lock_guard lock(l.mutex);
            // Copied under the lock and called outside it: a factory may itself register another
            // without deadlock, and the new one counts from the next call on.
            factories = l.*list;
        }
        std::vector<Action> actions;
        actions.reserve(factories.size());
        for (const auto& factory : factories) actions.push_back(factory());
        return actions;
    }
};

ThreadInitializer& ThreadInitializer::Instance() {
    static ThreadInitializer instance;
    return instance;
}

void ThreadInitializer::AddFunc(const ActionFactory& init, const ActionFactory& deinit) {
    Lists& l = Lists::Get();
    std::lock_guard lock(l.mutex);
    // Null factories are skipped, so the lists can differ in length and equal indexes need not
    // belong to one pair.
    if (init) l.init.push_back(init);
    if (deinit) l.deinit.push_back(deinit);
}

std::vector<ThreadInitializer::Action> ThreadInitializer::Callbacks() const {
    return Lists::Run(&Lists::init);
}

std::vector<ThreadInitializer::Action> ThreadInitializer::DeinitCallbacks() const {
    return Lists::Run(&Lists::deinit);
}

ThreadInitializer::Registrator::Registrator(const ActionFactory& init, const ActionFactory& deinit)
    : init_(init), deinit_(deinit) {
    ThreadInitializer::Instance().AddFunc(init_, deinit_);
}

}  // namespace ovra
