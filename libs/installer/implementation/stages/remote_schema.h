// Reading the update server's schema document inside a stage.
//
//   GetSchema stage(appContext, httpClient);
//   std::optional<Schema> schema = stage.Do(urls.schema_url);   // suspends
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "installer/app/app_context.h"
#include "libs/installer/implementation/stages/http_client.h"
#include "libs/installer/implementation/stages/remote_version.h"
#include "libs/installer/implementation/stages/schema.h"

namespace ovra::zenkard {

// The schema document was read.
struct GetSchemaEvent {
    Schema schema;
};
// The schema document could not be fetched or read.
struct GetSchemaFailedEvent {};

// One request for the schema document; reads it on the transfer thread and posts exactly
// one of the two events. The completion shares only its own state, so it may outlive this
// object.
class SchemaGetter {
public:
    SchemaGetter(const EventQueuer& queuer, IHttpClient& client, const std::string& url,
                 const HttpTimeouts& limits);
    ~SchemaGetter();
    SchemaGetter(const SchemaGetter&) = delete;
    SchemaGetter& operator=(const SchemaGetter&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

class GetSchema {
public:
    GetSchema(InstallerAppContext& context, IHttpClient& client,
              HttpTimeouts limits = HttpTimeouts{30000, 60000, kDocumentTimeLimitMs})
        : context_(context), client_(client), limits_(limits) {}

    // Empty when the document could not be fetched or is no valid schema. Only inside a
    // stage coroutine.
    std::optional<Schema> Do(const std::string& url);

private:
    InstallerAppContext& context_;
    IHttpClient& client_;
    HttpTimeouts limits_;
};

}  // namespace ovra::zenkard
