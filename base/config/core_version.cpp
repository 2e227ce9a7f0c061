#include "base/config/core_version.h"

#include <cstring>

#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra::version {

namespace {

constexpr char kCoreVersion[] = "22.7200";
constexpr wchar_t kCoreLibrary[] = L"ovra-roz300";

}  // namespace

const std::wstring& GetCoreVersion() {
    static const std::wstring version = L"22.7200";
    return version;
}

bool CheckDllVer(void* module, const char* version) {
    (void)module;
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
