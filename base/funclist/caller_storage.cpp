/*
 * Keeps triggers and handlers in two multimaps and walks either one in key order until a caller
 * answers false. The call methods differ in the arguments they bind: each passes a lambda to one
 * shared walk, which sends every caller it reaches through the timing wrapper. Removal goes by
 * name instead of key, so it scans the whole map.
 */
#include "base/funclist/caller_storage.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "base/funclist/trigger_logger.h"

namespace ovra {
namespace {

// Runs one caller, adding its run time to the logger when it is enabled, also when the
// caller throws.
template <class Caller, class Run>
bool Timed(const Caller& caller, TriggerLogger& logger, Run&& run) {
    if (!logger.Enabled()) return run();
    const std::wstring& name = caller.Name();
    const auto start = boost::posix_time::microsec_clock::universal_time();
    struct Stop {
        TriggerLogger& logger;
        const std::wstring& name;
        boost::posix_time::ptime start;
        // Runs after the caller has answered or while its exception unwinds, so both ways out are
        // recorded.
        ~Stop() {
            const auto elapsed = boost::posix_time::microsec_clock::universal_time() - start;
            // Whole milliseconds, rounded down: 2999 microseconds count as 2, and anything under
            // 1000 as 0.
            logger.AddCallTime(StringView(name), elapsed.total_microseconds() / 1000);
        }
    } stop{logger, name, start};
    return run();
}

// Runs the callers in key order, each timed; the first false stops the walk.
template <class Map, class Call>
bool RunInOrder(const Map& callers, TriggerLogger& logger, Call&& call) {
    // The walk is over the live map, so a caller must not remove its own entry from this storage
    // while it runs.
    for (const auto& entry : callers) {
        const auto& caller = entry.second;  // Clang before 16 cannot capture a structured binding
        if (!Timed(*caller, logger, [&] { return call(*caller); })) return false;
    }
    return true;
}

template <class Map>
bool RemoveByName(Map& callers, const std::wstring& name) {
    bool removed = false;
    for (auto it = callers.begin(); it != callers.end();) {
        if (it->second->Name() == name) {
            // Erasing invalidates the iterator; the loop goes on from the one erase returns.
            it = callers.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

}  // namespace

void CallerStorage::AddTrigger(int key, std::shared_ptr<ITrigger> trigger) {
    triggers_.emplace(key, std::move(trigger));
}

void CallerStorage::AddHandler(int key, std::shared_ptr<IHandler> handler) {
    handlers_.emplace(key, std::move(handler));
}

bool CallerStorage::RemoveTrigger(const std::wstring& name) {
    return RemoveByName(triggers_, name);
}

bool CallerStorage::RemoveHandler(const std::wstring& name) {
    return RemoveByName(handlers_, name);
}

bool CallerStorage::RemoveCaller(const std::wstring& name) {
    // Both removals run before the results are combined; a direct && would skip the handlers when
    // no trigger matched.
    const bool triggers = RemoveTrigger(name);
    const bool handlers = RemoveHandler(name);
    return triggers && handlers;
}

void CallerStorage::Clear() {
    triggers_.clear();
    handlers_.clear();
}

CallerStorage& CallerStorage::operator+=(const CallerStorage& other) {
    // Appending to itself would insert into the map being walked. An entry with key 5 would gain a
    // copy right after it, which the loop would reach and copy again without end. Walking a copy
    // simply doubles the entries.
    if (this == &other) {
        const CallerStorage copy(other);
        return *this += copy;
    }
    // For equal keys the added callers come after those already here.
    for (const auto& [key, trigger] : other.triggers_) triggers_.emplace(key, trigger);
    for (const auto& [key, handler] : other.handlers_) handlers_.emplace(key, handler);
    return *this;
}

bool CallerStorage::CallTriggers(IContext& context, TriggerLogger& logger) const {
    return RunInOrder(triggers_, logger,
                      [&](const ITrigger& trigger) { return trigger.Call(context); });
}

bool CallerStorage::CallTriggers(IContext& context, HandlerInvokationContext& invocation,
                                 TriggerLogger& logger) const {
    return RunInOrder(triggers_, logger,
                      [&](const ITrigger& trigger) { return trigger.Call(context, invocation); });
}

bool CallerStorage::CallHandlers(IContext& context, const ArrayView<detail::IParam*>& params,
                                 detail::IParam*& result, HandlerInvokationContext& invocation,
                                 const std::wstring& method, TriggerLogger& logger) const {
    return RunInOrder(handlers_, logger, [&](const IHandler& handler) {
        // The handler gets the pointer by value, so it cannot make `result` point to another
        // object.
        return handler.Call(invocation, method, context, params, result);
    });
}

}  // namespace ovra
