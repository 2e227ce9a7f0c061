// HttpAuthorize: puts the session of the current call into an outgoing request, as the cookie
// "sid" and the header "X-OVRASessionID". A replaceable service: the newest item of
// GetHttpAuthorizeFactory() is in force.
//
//   #include "communication/async_http/request.h"
//   #include "communication/client/http_client.h"
//   ovra::communication::async_http::Request request(L"https://127.0.0.1:8443/list");
//   ovra::communication::HTTPClient httpClient(L"Tool/1.0");
//   auto& authorize = ovra::communication::CurrentHttpAuthorize();
//   authorize.Authorize(request);                                  // an asynchronous request
//   authorize.Authorize(L"https://127.0.0.1:8443/", &httpClient);  // a client's next requests
#pragma once

#include <string>

#include "base/http/factory.h"
#include "communication/async_http/request.h"

namespace ovra::communication {

class HTTPClient;

class HttpAuthorize : public Factory::BaseFactoryObject<HttpAuthorize> {
public:
    // Without a session id on the calling thread nothing changes.
    virtual void Authorize(const std::wstring& url, HTTPClient* client) const;
    virtual void Authorize(async_http::Request& request) const;
    // Releases what an implementation holds; the library's own holds nothing.
    virtual void Free() const {}
};

// The factory of authorizations; the library registers its own at load.
Factory::AbstractFactory& GetHttpAuthorizeFactory();
// The authorization in force.
const HttpAuthorize& CurrentHttpAuthorize();

}  // namespace ovra::communication
