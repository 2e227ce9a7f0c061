/*
 * Turns each public call of the client into one request queued on its processor. The per-verb
 * methods only fix the HTTP method and forward to one of four private overloads of Send, which
 * differ in whether there is a sink and whether the answer comes by future or callback. Send
 * checks the pointers first, then fills in missing settings, and only then moves the request into
 * the processor with the user agent. An empty pointer therefore throws in the caller's thread,
 * before anything is queued.
 */
#include "communication/async_http/client.h"

#include <utility>

#include "base/text/error_log.h"

namespace ovra::communication::async_http {

// Clients built this way share one processor, so closing all connections through one of them also
// ends the requests of the others.
Client::Client(std::wstring userAgent) : Client(DefaultRequestProcessor(), std::move(userAgent)) {}

// The default settings stay default-constructed here; until SetDefaultSettings is called, requests
// without settings get that value.
Client::Client(RequestProcessor processor, std::wstring userAgent)
    : userAgent_(std::move(userAgent)), processor_(std::move(processor)) {}

// Tests only the pointer: the request's contents are not looked at here.
void Client::CheckInput(const RequestPtr& request) const {
    if (!request) {
        ovra::detail::ThrowInternalError(
            L"Игнорирован запрос для Client: передан пустой указатель на структуру запроса.");
    }
}

// The request is tested first, so when both pointers are empty the error names the request. A
// stream that exists but is in a failed state passes.
void Client::CheckInput(const RequestPtr& request, const SinkPtr& sink) const {
    CheckInput(request);
    if (!sink) {
        ovra::detail::ThrowInternalError(
            L"Игнорирован запрос для Client: передан пустой указатель на поток записи ответа.");
    }
}

// Settings are taken whole, never merged: a request that sets just one option of its own gets
// nothing from the defaults. Because the copy is made at each send, a later SetDefaultSettings
// does not alter requests already queued.
void Client::CheckRequestSettings(Request& request) const {
    if (!request.settings) request.settings = defaultSettings_;
}

// The request and sink are owned by this call from its start, so if a check throws, both are
// destroyed and the caller cannot resend them.
Future<Response> Client::Send(HttpMethod method, RequestPtr request, SinkPtr sink,
                              RequestOptions options) {
    CheckInput(request, sink);
    // Must follow CheckInput, which rules out a null dereference, and precede the std::move below,
    // which gives the request away.
    CheckRequestSettings(*request);
    return processor_.Impl().AddRequest(userAgent_, std::move(request), method, std::move(sink),
                                        options);
}

Future<Response> Client::Send(HttpMethod method, RequestPtr request, RequestOptions options) {
    CheckInput(request);
    CheckRequestSettings(*request);
    return processor_.Impl().AddRequest(userAgent_, std::move(request), method, options);
}

// When a check throws, neither callback is invoked: the caller learns of it by the exception
// alone.
void Client::Send(HttpMethod method, RequestPtr request, SinkPtr sink, ResponseCallback callback,
                  StartCallback onStart, RequestOptions options) {
    CheckInput(request, sink);
    CheckRequestSettings(*request);
    processor_.Impl().AddRequest(userAgent_, std::move(request), method, std::move(sink),
                                 std::move(callback), std::move(onStart), options);
}

void Client::Send(HttpMethod method, RequestPtr request, ResponseCallback callback,
                  StartCallback onStart, RequestOptions options) {
    CheckInput(request);
    CheckRequestSettings(*request);
    processor_.Impl().AddRequest(userAgent_, std::move(request), method, std::move(callback),
                                 std::move(onStart), options);
}

Future<Response> Client::Copy(RequestPtr request, RequestOptions options) {
    return Send(COPY, std::move(request), options);
}

Future<Response> Client::Get(RequestPtr request, SinkPtr sink, RequestOptions options) {
    return Send(GET, std::move(request), std::move(sink), options);
}
Future<Response> Client::Get(RequestPtr request, RequestOptions options) {
    return Send(GET, std::move(request), options);
}
void Client::Get(RequestPtr request, SinkPtr sink, ResponseCallback callback,
                 RequestOptions options) {
    // The nullptr becomes an empty StartCallback. The Send overloads take 3, 4, 5 or 6 arguments,
    // so the count alone selects one and nullptr cannot be ambiguous.
    Send(GET, std::move(request), std::move(sink), std::move(callback), nullptr, options);
}
void Client::Get(RequestPtr request, SinkPtr sink, ResponseCallback callback, StartCallback onStart,
                 RequestOptions options) {
    Send(GET, std::move(request), std::move(sink), std::move(callback), std::move(onStart),
         options);
}
// Has as many parameters as the overload with a sink and a future, so the second argument's type
// decides; a bare nullptr there fits both and does not compile.
void Client::Get(RequestPtr request, ResponseCallback callback, RequestOptions options) {
    Send(GET, std::move(request), std::move(callback), nullptr, options);
}
void Client::Get(RequestPtr request, ResponseCallback callback, StartCallback onStart,
                 RequestOptions options) {
    Send(GET, std::move(request), std::move(callback), std::move(onStart), options);
}

Future<Response> Client::Post(RequestPtr request, SinkPtr sink, RequestOptions options) {
    return Send(POST, std::move(request), std::move(sink), options);
}
Future<Response> Client::Post(RequestPtr request, RequestOptions options) {
    return Send(POST, std::move(request), options);
}
void Client::Post(RequestPtr request, SinkPtr sink, ResponseCallback callback,
                  RequestOptions options) {
    Send(POST, std::move(request), std::move(sink), std::move(callback), nullptr, options);
}
void Client::Post(RequestPtr request, SinkPtr sink, ResponseCallback callback,
                  StartCallback onStart, RequestOptions options) {
    Send(POST, std::move(request), std::move(sink), std::move(callback), std::move(onStart),
         options);
}
void Client::Post(RequestPtr request, ResponseCallback callback, RequestOptions options) {
    Send(POST, std::move(request), std::move(callback), nullptr, options);
}
void Client::Post(RequestPtr request, ResponseCallback callback, StartCallback onStart,
                  RequestOptions options) {
    Send(POST, std::move(request), std::move(callback), std::move(onStart), options);
}

Future<Response> Client::Options(RequestPtr request, RequestOptions options) {
    return Send(OPTIONS, std::move(request), options);
}
Future<Response> Client::Head(RequestPtr request, RequestOptions options) {
    return Send(HEAD, std::move(request), options);
}
// From here on the verbs offer futures only; a callback form would forward to the same Send
// overloads that Get and Post use.
Future<Response> Client::Put(RequestPtr request, SinkPtr sink, RequestOptions options) {
    return Send(PUT, std::move(request), std::move(sink), options);
}
Future<Response> Client::Put(RequestPtr request, RequestOptions options) {
    return Send(PUT, std::move(request), options);
}
Future<Response> Client::Patch(RequestPtr request, SinkPtr sink, RequestOptions options) {
    return Send(PATCH, std::move(request), std::move(sink), options);
}
Future<Response> Client::Patch(RequestPtr request, RequestOptions options) {
    return Send(PATCH, std::move(request), options);
}
Future<Response> Client::Delete(RequestPtr request, SinkPtr sink, RequestOptions options) {
    return Send(DELETE, std::move(request), std::move(sink), options);
}
Future<Response> Client::Delete(RequestPtr request, RequestOptions options) {
    return Send(DELETE, std::move(request), options);
}

}  // namespace ovra::communication::async_http
