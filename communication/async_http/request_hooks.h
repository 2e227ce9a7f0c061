// Process-wide request hooks: callbacks run before every asynchronous HTTP request starts
// (they may change the request) and after every response is complete. A hook's identifier
// is its index; removing a hook keeps the others' indexes valid.
//
//   unsigned long id = ovra::communication::AddBeforeHttpRequestCallback(
//       [](ovra::communication::async_http::Request& r) { r.headers.Add(L"X-Trace", L"1"); });
//   ovra::communication::RemoveBeforeHttpRequestCallback(id);
//
// Hooks run on the HTTP worker threads without the registry's lock held, so a hook may add
// or remove hooks; one added during a pass runs from the next pass on. An exception from a
// hook reaches the engine and skips the hooks after it.
#pragma once

#include <functional>

#include "communication/async_http/request.h"
#include "communication/async_http/response.h"

namespace ovra::communication {

using BeforeHttpRequestCallback = std::function<void(async_http::Request&)>;
using AfterHttpRequestCallback =
    std::function<void(const async_http::Request&, const async_http::Response&)>;

unsigned long AddBeforeHttpRequestCallback(BeforeHttpRequestCallback callback);
unsigned long AddAfterHttpRequestCallback(AfterHttpRequestCallback callback);
// An index out of range, or one removed already, is ignored.
void RemoveBeforeHttpRequestCallback(unsigned long id);
void RemoveAfterHttpRequestCallback(unsigned long id);
// Empties both lists; indexes start from 0 again. Also runs at process exit.
void ClearHttpRequestCallbacks();
void ExecuteBeforeHttpRequestCallbacks(async_http::Request& request);
void ExecuteAfterHttpRequestCallbacks(const async_http::Request& request,
                                      const async_http::Response& response);

}  // namespace ovra::communication
