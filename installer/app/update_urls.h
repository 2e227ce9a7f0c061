// The update server's addresses for one environment: the version and schema documents of
// each kind of application, and the base address of the packages.
//
//   const std::wstring prefix = MakeEnvironmentPrefix(ServerType::Test);       // "test-"
//   std::wstring url = MakeSchemaUrl(prefix, InstallerTarget::KvetAdmin);
//   // "https://test-<version host>.<update domain>/xq/products/client_schema"
//
// The update domain and the two host names are fixed when the installer is built, so that
// nothing read at run time can change where software is downloaded from. Every address
// uses HTTPS: the installer runs (and, through rpm, installs as root) what it downloads.
#pragma once

#include <string>

#include "installer/app/installer_options.h"

namespace ovra::zenkard {

// The domain of the update servers and the host names of the version server and the
// update (package) server under it, as built in.
const std::wstring& UpdateDomain();
const std::wstring& VersionServerHost();
const std::wstring& UpdateServerHost();

// The text put in front of the host names: "dev-" (0), "test-" (1 and 2), "fix-" (3);
// empty for production (4) and any other value.
std::wstring MakeEnvironmentPrefix(ServerType type);

// "installer_version" for the installer (2 and above), "version" otherwise.
std::wstring GetVersionDocumentName(InstallerTarget kind);
// "client_schema" (0), "installer_schema" (2), "operator_schema" for every other value.
std::wstring GetSchemaDocumentName(InstallerTarget kind);

// "https://<prefix><version host>.<domain>/xq/products/<document>"; the prefix is taken as
// it is, nothing is escaped.
std::wstring MakeVersionUrl(const std::wstring& prefix, InstallerTarget kind);
std::wstring MakeSchemaUrl(const std::wstring& prefix, InstallerTarget kind);
// "https://<prefix><update host>.<domain>/xq", without a trailing "/".
std::wstring MakeUpdateBaseUrl(const std::wstring& prefix);

}  // namespace ovra::zenkard
