// The stage that forms the update server's three addresses for one run.
#pragma once

#include <string>

#include "installer/app/installer_options.h"

namespace ovra::zenkard {

// UTF-8 addresses: the version document, the schema document, and the package base (no
// trailing "/").
struct UpdateUrls {
    std::string version_url;
    std::string schema_url;
    std::string download_url;
};

class SetupUrls {
public:
    explicit SetupUrls(const ServerType& serverType);
    UpdateUrls Do(InstallerTarget target) const;

private:
    std::wstring prefix_;
};

}  // namespace ovra::zenkard
