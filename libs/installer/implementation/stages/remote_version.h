// Reading the update server's version document inside a stage.
//
//   GetRemoteVersion stage(appContext, httpClient);
//   std::optional<ApplicationVersion> version = stage.Do(urls.version_url);   // suspends
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "installer/app/app_context.h"
#include "installer/app/application_version.h"
#include "libs/installer/implementation/stages/http_client.h"
#include "libs/pipeline/pipeline/co_awaiter.h"

namespace ovra::zenkard {

// The version document was read.
struct GotVersion {
    ApplicationVersion version;
};
// The version document could not be fetched, or held no version.
struct GetVersionFailed {};

// The whole document must arrive within this limit (milliseconds): it is a few bytes.
inline constexpr int32_t kDocumentTimeLimitMs = 60000;

// One request for the version document; posts exactly one of the two events from the
// transfer thread. The completion shares only its own state, so it may outlive this object.
// Destroyed before the answer came, it stops the transfer and posts nothing.
class VersionGetter {
public:
    VersionGetter(const EventQueuer& queuer, IHttpClient& client, const std::string& url,
                  const HttpTimeouts& limits);
    ~VersionGetter();
    VersionGetter(const VersionGetter&) = delete;
    VersionGetter& operator=(const VersionGetter&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

class GetRemoteVersion {
public:
    GetRemoteVersion(InstallerAppContext& context, IHttpClient& client,
                     HttpTimeouts limits = HttpTimeouts{30000, 60000, kDocumentTimeLimitMs})
        : context_(context), client_(client), limits_(limits) {}

    // Empty when the document could not be fetched or holds no version. Only inside a
    // stage coroutine.
    std::optional<ApplicationVersion> Do(const std::string& url);

    // As Do, but the wait also ends when a `TGiveUp` event is emitted first: then the
    // request is stopped and that event is returned. Only inside a stage coroutine.
    template <class TGiveUp>
    std::variant<ApplicationVersion, GetVersionFailed, TGiveUp> DoUnless(const std::string& url) {
        MultiEventCoAwaiter<GotVersion, GetVersionFailed, TGiveUp> awaiter(
            context_, &AcceptEvent<GotVersion>, &AcceptEvent<GetVersionFailed>,
            &AcceptEvent<TGiveUp>);
        VersionGetter getter(context_.GetEventQueuer(), client_, url, limits_);
        auto received = awaiter.Await();
        if (received.index() == 0) return std::get<0>(received).version;
        if (received.index() == 1) return GetVersionFailed{};
        return std::get<2>(std::move(received));
    }

private:
    InstallerAppContext& context_;
    IHttpClient& client_;
    HttpTimeouts limits_;
};

}  // namespace ovra::zenkard
