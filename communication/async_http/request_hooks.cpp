/*
 * Keeps two process-wide lists of callbacks and runs them around HTTP requests. One shared mutex
 * guards both lists: changes take it exclusively, while a pass holds it shared just long enough to
 * copy its list, then calls the copies unlocked. A removed hook leaves an empty slot that the
 * passes skip.
 */
#include "communication/async_http/request_hooks.h"

#include <boost/thread/lock_types.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <cstdlib>
#include <utility>
#include <vector>

namespace ovra::communication {
namespace {

struct HttpRequestHooks {
    std::vector<BeforeHttpRequestCallback> before;
    std::vector<AfterHttpRequestCallback> after;
    boost::shared_mutex lock;
};

// Never destroyed: hooks may run from threads that outlive static destruction.
HttpRequestHooks& Hooks() {
    static HttpRequestHooks* hooks = new HttpRequestHooks;
    return *hooks;
}

template <class F>
unsigned long Add(std::vector<F>& list, F callback) {
    boost::unique_lock<boost::shared_mutex> guard(Hooks().lock);
    list.push_back(std::move(callback));
    // The index is taken under the same lock as the insertion, so two threads adding at once get
    // different ones.
    return list.size() - 1;
}

template <class F>
void Remove(std::vector<F>& list, unsigned long id) {
    // Declared before the guard, so the hook is destroyed after the unlock: its destructor may
    // then call back into this registry without deadlock.
    F removed;
    boost::unique_lock<boost::shared_mutex> guard(Hooks().lock);
    // Swapping with an empty function keeps the slot, so later indexes don't shift.
    if (id < list.size()) std::swap(removed, list[id]);
}

template <class F>
std::vector<F> Copy(const std::vector<F>& list) {
    boost::shared_lock<boost::shared_mutex> guard(Hooks().lock);
    return list;
}

// Destroys the hooks still registered at normal exit, while what they hold is still alive.
const int kClearAtExit = (std::atexit([] { ClearHttpRequestCallbacks(); }), 0);

}  // namespace

unsigned long AddBeforeHttpRequestCallback(BeforeHttpRequestCallback callback) {
    return Add(Hooks().before, std::move(callback));
}

unsigned long AddAfterHttpRequestCallback(AfterHttpRequestCallback callback) {
    return Add(Hooks().after, std::move(callback));
}

void RemoveBeforeHttpRequestCallback(unsigned long id) { Remove(Hooks().before, id); }
void RemoveAfterHttpRequestCallback(unsigned long id) { Remove(Hooks().after, id); }

void ClearHttpRequestCallbacks() {
    // Declared before the guard for the same reason as in Remove: the hooks die after the unlock.
    std::vector<BeforeHttpRequestCallback> before;
    std::vector<AfterHttpRequestCallback> after;
    boost::unique_lock<boost::shared_mutex> guard(Hooks().lock);
    std::swap(before, Hooks().before);
    std::swap(after, Hooks().after);
}

void ExecuteBeforeHttpRequestCallbacks(async_http::Request& request) {
    // The copy lives for the whole loop, so a hook removed during the pass still runs in it.
    for (const auto& hook : Copy(Hooks().before)) {
        if (hook) hook(request);
    }
}

void ExecuteAfterHttpRequestCallbacks(const async_http::Request& request,
                                      const async_http::Response& response) {
    for (const auto& hook : Copy(Hooks().after)) {
        if (hook) hook(request, response);
    }
}

}  // namespace ovra::communication
