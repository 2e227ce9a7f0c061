/*
 * Supplies the shared default server options, the replacement of the private header set and the
 * policy that stops at redirects.
 */
#include "communication/async_http/settings.h"

namespace ovra::communication::async_http {
namespace {

const ServerAuthOptions& DefaultServerOptions() {
    // Built on the first call, so a static initializer in another source file may safely ask for
    // it early.
    static const ServerAuthOptions options;
    return options;
}

// Made with the library, so that worker threads only ever read it.
[[maybe_unused]] const ServerAuthOptions& kDefaultServerOptions = DefaultServerOptions();

}  // namespace

RedirectDecision DoNotFollowRedirectsPolicy::Check(StringView, StringView) {
    return RedirectDecision::Stop;
}

const ServerAuthOptions& Settings::ServerOptionsOrDefault() const {
    return serverOptions ? *serverOptions : DefaultServerOptions();
}

void Settings::SetPrivateHeaders(std::vector<std::wstring> names) {
    privateHeaders.Clear();
    for (std::wstring& name : names) privateHeaders.Add(std::move(name));
}

void Settings::SetDisableAutoRedirect() {
    // Each call makes a new policy object; copies of the settings taken earlier keep the one they
    // hold.
    redirectPolicy = std::make_shared<DoNotFollowRedirectsPolicy>();
}

}  // namespace ovra::communication::async_http
