// Reading the update server's version document inside a stage.
//
//   GetRemoteVersion stage(appContext, httpClient);
//   std::optional<ApplicationVersion> version = stage.Do(urls.version_url);   // suspends
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "installer/app/app_context.h"
#include "installer/app/application_version.h"
#include "libs/installer/implementation/stages/http_client.h"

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

private:
    InstallerAppContext& context_;
    IHttpClient& client_;
    HttpTimeouts limits_;
};

}  // namespace ovra::zenkard
