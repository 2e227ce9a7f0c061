/*
 * Adds the calling thread's session id to a request or to a client, as a cookie for the URL and as
 * a header. Callers reach the authorization in force through the factory, where the default one is
 * registered during static initialisation.
 */
#include "communication/async_http/http_authorize.h"

#include "base/http/session.h"
#include "communication/client/http_client.h"

namespace ovra::communication {
namespace {

const wchar_t kSessionCookie[] = L"sid";
const wchar_t kSessionHeader[] = L"X-OVRASessionID";

// The library's own authorization, in force unless a program registers another.
Factory::TemplateItem<HttpAuthorize, HttpAuthorize, true> defaultAuthorize(
    GetHttpAuthorizeFactory());

HttpHeaders WithSessionHeader(const HttpHeaders& headers, const wchar_t* id) {
    HttpHeaders copy = headers;
    // Replaces rather than adds, so a header left from an earlier session does not stay beside the
    // new one.
    copy.AddOrReplace(StringView(kSessionHeader), StringView(id));
    return copy;
}

}  // namespace

void HttpAuthorize::Authorize(const std::wstring& url, HTTPClient* client) const {
    const wchar_t* id = Session::ID();
    if (!id) return;
    client->cookies_.Set(url, kSessionCookie, id);
    client->SetHeaders(WithSessionHeader(client->headers_, id));
}

void HttpAuthorize::Authorize(async_http::Request& request) const {
    const wchar_t* id = Session::ID();
    if (!id) return;
    request.cookies.Set(request.url, kSessionCookie, id);
    request.headers = WithSessionHeader(request.headers, id);
}

Factory::AbstractFactory& GetHttpAuthorizeFactory() {
    // Built on first use, so it exists when the registration above asks for it during static
    // initialisation, whatever the order of the files.
    static Factory::AbstractFactory factory;
    return factory;
}

const HttpAuthorize& CurrentHttpAuthorize() {
    return *Factory::CurrentObject<HttpAuthorize>(GetHttpAuthorizeFactory());
}

}  // namespace ovra::communication
