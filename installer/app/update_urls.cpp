#include "installer/app/update_urls.h"

#include "base/text/format.h"

// Set by the build (CMake cache variables OVRA_UPDATE_DOMAIN, OVRA_UPDATE_VERSION_HOST and
// OVRA_UPDATE_SERVER_HOST), checked there to be plain host names.
#ifndef OVRA_UPDATE_DOMAIN
#error "OVRA_UPDATE_DOMAIN is not set by the build"
#endif
#ifndef OVRA_UPDATE_VERSION_HOST
#error "OVRA_UPDATE_VERSION_HOST is not set by the build"
#endif
#ifndef OVRA_UPDATE_SERVER_HOST
#error "OVRA_UPDATE_SERVER_HOST is not set by the build"
#endif

namespace ovra::zenkard {

namespace {

#define OVRA_WIDEN_(text) L##text
#define OVRA_WIDEN(text) OVRA_WIDEN_(text)

// "%1%" the environment prefix, "%2%" the update domain, "%3%" the document name.
const wchar_t kProductsUrl[] =
    L"https://%1%" OVRA_WIDEN(OVRA_UPDATE_VERSION_HOST) L".%2%/xq/products/%3%";
const wchar_t kUpdateBaseUrl[] = L"https://%1%" OVRA_WIDEN(OVRA_UPDATE_SERVER_HOST) L".%2%/xq";

}  // namespace

const std::wstring& UpdateDomain() {
    static const std::wstring domain = OVRA_WIDEN(OVRA_UPDATE_DOMAIN);
    return domain;
}

const std::wstring& VersionServerHost() {
    static const std::wstring host = OVRA_WIDEN(OVRA_UPDATE_VERSION_HOST);
    return host;
}

const std::wstring& UpdateServerHost() {
    static const std::wstring host = OVRA_WIDEN(OVRA_UPDATE_SERVER_HOST);
    return host;
}

std::wstring MakeEnvironmentPrefix(ServerType type) {
    switch (type) {
        case ServerType::Development:
            return L"dev-";
        case ServerType::Test:
        case ServerType::Test2:
            return L"test-";
        case ServerType::Fix:
            return L"fix-";
        case ServerType::Production:
            break;
    }
    return std::wstring();
}

std::wstring GetVersionDocumentName(InstallerTarget kind) {
    return static_cast<int32_t>(kind) >= static_cast<int32_t>(InstallerTarget::KvetAdminInstaller)
               ? L"installer_version"
               : L"version";
}

std::wstring GetSchemaDocumentName(InstallerTarget kind) {
    switch (kind) {
        case InstallerTarget::KvetAdmin:
            return L"client_schema";
        case InstallerTarget::KvetAdminInstaller:
            return L"installer_schema";
        case InstallerTarget::KvetAdminOperator:
            break;
    }
    return L"operator_schema";
}

std::wstring MakeVersionUrl(const std::wstring& prefix, InstallerTarget kind) {
    return ovra::Format(kProductsUrl, prefix, UpdateDomain(), GetVersionDocumentName(kind));
}

std::wstring MakeSchemaUrl(const std::wstring& prefix, InstallerTarget kind) {
    return ovra::Format(kProductsUrl, prefix, UpdateDomain(), GetSchemaDocumentName(kind));
}

std::wstring MakeUpdateBaseUrl(const std::wstring& prefix) {
    return ovra::Format(kUpdateBaseUrl, prefix, UpdateDomain());
}

}  // namespace ovra::zenkard
