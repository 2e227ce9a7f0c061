/*
 * Forms a run's server addresses: the constructor turns the server type into a prefix once, and Do
 * builds each address from it as wide text, then encodes it.
 */
#include "libs/installer/implementation/stages/update_urls_stage.h"

#include "installer/app/log_lines.h"
#include "installer/app/update_urls.h"

namespace ovra::zenkard {

namespace {

std::string ToUtf8(const std::wstring& text) {
    return EncodeToString(StringView(text.data(), text.size()), Encoding::UTF8);
}

}  // namespace

SetupUrls::SetupUrls(const ServerType& serverType) : prefix_(MakeEnvironmentPrefix(serverType)) {}

UpdateUrls SetupUrls::Do(InstallerTarget target) const {
    // The values follow the field order of UpdateUrls; all are strings, so a swap would still
    // compile.
    return UpdateUrls{ToUtf8(MakeVersionUrl(prefix_, target)),
                      ToUtf8(MakeSchemaUrl(prefix_, target)), ToUtf8(MakeUpdateBaseUrl(prefix_))};
}

}  // namespace ovra::zenkard
