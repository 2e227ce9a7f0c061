#include "installer/trust/temp_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/folder_writers.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

const char kSystemTemp[] = "/tmp";

std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

// Why no other user can rename, replace or write into what `folder` holds: empty when that
// holds, else the reason. Checked without following links, so a link swapped in meanwhile
// is refused too.
std::wstring WhyOthersControl(const fs::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) return L"it cannot be read";
    if (!S_ISDIR(status.st_mode)) return L"it is no folder";
    return WhyAnotherControls(status, ::geteuid());
}

}  // namespace

fs::path TempRoot() {
    boost::system::error_code error;
    const fs::path given = fs::temp_directory_path(error);
    if (error) {
        ZK_LOG_WARNING(L"The temporary folder cannot be used (%1%), %2% is used instead",
                       Utf8(error.message()), Utf8(kSystemTemp));
        return kSystemTemp;
    }
    const fs::path folder = fs::canonical(given, error);
    std::wstring reason = error ? Utf8(error.message()) : std::wstring();
    fs::path refused = given;
    // Every folder on the way: the owner of any of them could rename the rest away.
    fs::path walked;
    for (auto it = folder.begin(); reason.empty() && it != folder.end(); ++it) {
        walked /= *it;
        reason = WhyOthersControl(walked);
        if (!reason.empty()) refused = walked;
    }
    if (reason.empty()) return folder;
    ZK_LOG_WARNING(L"The temporary folder %1% is not used: %2% (%3%); %4% is used instead",
                   PathToWide(given), PathToWide(refused), reason, Utf8(kSystemTemp));
    return kSystemTemp;
}

}  // namespace ovra::zenkard
