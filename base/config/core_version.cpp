/*
 * Compares a companion's version text byte for byte with the one compiled into the library, and
 * logs both when they differ.
 */
#include "base/config/core_version.h"

#include <cstring>

#include "base/config/library_version.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra::version {

namespace {

// The libraries' major and minor version: what a companion module must have been built for.
constexpr char kCoreVersion[] =
    OVRA_VERSION_STRINGIFY(OVRA_VERSION_MAJOR) "." OVRA_VERSION_STRINGIFY(OVRA_VERSION_MINOR);
constexpr wchar_t kCoreLibrary[] = L"ovra-roz300";

}  // namespace

const std::wstring& GetCoreVersion() {
    // sizeof counts the terminating zero, hence the - 1; the range constructor then widens the
    // characters one by one.
    static const std::wstring version(kCoreVersion, kCoreVersion + sizeof kCoreVersion - 1);
    return version;
}

bool CheckDllVer(void* module, const char* version) {
    (void)module;
    // Null is treated as empty text, which never matches because kCoreVersion holds at least its
    // dot, so it ends in the logged mismatch.
    const char* given = version ? version : "";
    if (std::strcmp(given, kCoreVersion) == 0) return true;
    ErrorMsg(
        Format(L"Не совпадают номера версий файлов \"%1%\" и \"ovra-roz300\": \"%2%\" != "
               L"\"%3%\"",
               kCoreLibrary,
               DecodeString(given, std::strlen(given), Encoding::FileSystem,
                            detail::BaseReplacePolicy<wchar_t>(L'?')),
               GetCoreVersion()));
    return false;
}

}  // namespace ovra::version
