#include "installer/trust/temp_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/account_entry.h"
#include "installer/trust/folder_writers.h"
#include "installer/trust/own_folder.h"
#include "installer/trust/resolved_path.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

const char kSystemTemp[] = "/tmp";
// The run's own temporary folder below its user's home, beside the installer's logs.
const char kProgramFolderName[] = ".KvetAdmin";
const char kOwnTempName[] = "tmp";
constexpr mode_t kOwnTempMode = 0700;

std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

// Why another user could rename, replace or write into what `folder` holds: empty when
// none can, else the reason. Checked without following links, so a link swapped in
// meanwhile is refused too.
std::wstring WhyOthersControl(const fs::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) return L"it cannot be read";
    if (S_ISLNK(status.st_mode)) return L"it is a link";
    if (!S_ISDIR(status.st_mode)) return L"it is no folder";
    return FolderWriters(::geteuid()).WhyAnotherControls(folder, status);
}

// Why this run cannot make its folders in `folder`: empty when it can. A folder of root's
// that a user's run was handed (TMPDIR kept by "su" without "-") is no more usable than one
// another user controls.
std::wstring WhyNotWritable(const fs::path& folder) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
    const int error = errno;
    return L"this run may not write to it: " + Utf8(std::strerror(error));
}

// Whether `a` and `b` name the same folder, however written ("/tmp/", "/tmp/.", a link).
bool SameFolder(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A folder refused, and why.
struct Refused {
    fs::path candidate;  // as it was given
    fs::path at;         // the folder at fault
    std::wstring why;
};

// `given` with its links resolved when it and every folder above it are controlled by no
// other user; empty, with `refused` filled, otherwise.
fs::path Trusted(const fs::path& given, Refused& refused) {
    refused = Refused{given, given, {}};
    boost::system::error_code error;
    const fs::path folder = ResolvedPath(given, error);
    if (error) {
        refused.why = Utf8(error.message());
        return {};
    }
    // Every folder on the way: the owner of any of them could rename the rest away.
    fs::path walked;
    for (const fs::path& element : folder) {
        walked /= element;
        refused.why = WhyOthersControl(walked);
        if (!refused.why.empty()) {
            refused.at = walked;
            return {};
        }
    }
    return folder;
}

// `dir`, made with mode kOwnTempMode when missing, when it is a folder no other user
// controls; an empty reason then, else why it cannot be used.
std::wstring MakeOrCheck(const fs::path& dir) {
    boost::system::error_code error;
    if (!MakeOwnFolder(dir, kOwnTempMode, error) && error.value() != EEXIST) {
        return Utf8(error.message());
    }
    std::wstring why = WhyOthersControl(dir);
    return why.empty() ? WhyNotWritable(dir) : why;
}

// The homes of this run's user: the one its environment names, then its account's.
std::vector<fs::path> Homes() {
    std::vector<fs::path> homes;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        homes.emplace_back(home);
    }
    const std::optional<AccountEntry> account = LookUpAccount(::geteuid());
    if (account && !account->home.empty() && account->home.front() == '/' &&
        (homes.empty() || homes.front() != account->home)) {
        homes.emplace_back(account->home);
    }
    return homes;
}

// A folder of the run's own below one of its user's homes that no other user controls,
// made when missing; empty, with a reason per home in `refusals`, when there is none.
fs::path OwnTempFolder(std::vector<Refused>& refusals) {
    for (const fs::path& given : Homes()) {
        Refused refused;
        fs::path dir = Trusted(given, refused);
        for (const char* name : {kProgramFolderName, kOwnTempName}) {
            if (dir.empty()) break;
            dir /= name;
            refused = Refused{given / kProgramFolderName / kOwnTempName, dir, MakeOrCheck(dir)};
            if (!refused.why.empty()) dir.clear();
        }
        if (!dir.empty()) return dir;
        refusals.push_back(refused);
    }
    return {};
}

// The refusals as one text: "T is not used: F (why); /tmp is not used: /tmp (why)".
std::wstring Told(const std::vector<Refused>& refusals) {
    std::wstring text;
    for (const Refused& refused : refusals) {
        if (!text.empty()) text += L"; ";
        text += PathToWide(refused.candidate) + L" is not used: " + PathToWide(refused.at) + L" (" +
                refused.why + L")";
    }
    return text;
}

// `candidate` resolved when it may be used (Trusted) and this run may write in it; empty,
// with its refusal added to `refusals`, otherwise.
fs::path Try(const fs::path& candidate, std::vector<Refused>& refusals) {
    Refused refused;
    fs::path used = Trusted(candidate, refused);
    if (!used.empty()) {
        refused = Refused{candidate, used, WhyNotWritable(used)};
        if (!refused.why.empty()) used.clear();
    }
    if (used.empty()) refusals.push_back(refused);
    return used;
}

}  // namespace

fs::path TempRoot() {
    std::vector<Refused> refusals;
    boost::system::error_code error;
    const fs::path given = fs::temp_directory_path(error);
    if (error) {
        const char* named = std::getenv("TMPDIR");
        const fs::path candidate = named != nullptr ? named : "TMPDIR";
        refusals.push_back(Refused{candidate, candidate, Utf8(error.message())});
    } else if (fs::path used = Try(given, refusals); !used.empty()) {
        return used;
    }
    // The system's own, then one of the run's own: never a folder another user controls.
    fs::path used = !SameFolder(given, kSystemTemp) ? Try(kSystemTemp, refusals) : fs::path();
    if (used.empty()) used = OwnTempFolder(refusals);
    if (used.empty()) {
        ZK_LOG_ERROR(L"No temporary folder can be used: the temporary folder %1%", Told(refusals));
        return {};
    }
    ZK_LOG_WARNING(L"The temporary folder %1%; %2% is used instead", Told(refusals),
                   PathToWide(used));
    return used;
}

const fs::path& RunTempFolder::Get() {
    if (!decided_) decided_ = TempRoot();
    return *decided_;
}

}  // namespace ovra::zenkard
