#include "installer/app/old_run_logs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <vector>

#include "base/datetime/date_time.h"
#include "base/files/no_follow_open.h"
#include "base/log/log_file_location.h"
#include "installer/app/path_text.h"

namespace ovra::zenkard {
namespace {

using filesystem::UniqueFd;

// The folder `name` inside the open folder `parent`; none when a link or anything but a
// folder stands there.
UniqueFd OpenSubfolder(int parent, const std::string& name) {
    return UniqueFd(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
}

// The logs folder and the program folder that holds it are the program's own and never
// taken through a link; what lies above them is taken as the system resolves it.
UniqueFd OpenLogsFolder(const boost::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const boost::filesystem::path& element : folder.relative_path()) {
        if (!element.empty() && element != ".") names.push_back(element.native());
    }
    const std::size_t owned = std::min<std::size_t>(names.size(), 2);
    boost::filesystem::path base = folder.root_path();
    for (std::size_t i = 0; i + owned < names.size(); ++i) base /= names[i];
    UniqueFd fd = filesystem::OpenFolder(base);
    for (std::size_t i = names.size() - owned; fd && i < names.size(); ++i) {
        fd = OpenSubfolder(fd.Get(), names[i]);
    }
    return fd;
}

// The entries of the open folder but "." and ".."; as many as could be read.
std::vector<std::string> EntryNames(int folder) {
    std::vector<std::string> names;
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return names;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// The date a day folder's name gives ("%Y%m%d"); none for any other name.
std::optional<Date> DayOfFolder(const std::string& name) {
    if (name.size() != 8 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    try {
        return Date(std::stoi(name.substr(0, 4)), std::stoi(name.substr(4, 2)),
                    std::stoi(name.substr(6, 2)));
    } catch (...) {
        return std::nullopt;  // 20240231 and the like
    }
}

std::string EscapeForRegex(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Removes the runs' files from one old day folder, then the folder when nothing else is
// left in it.
void CleanDayFolder(int logs, const std::string& day, const std::regex& runFile) {
    const UniqueFd folder = OpenSubfolder(logs, day);
    if (!folder) return;
    for (const std::string& name : EntryNames(folder.Get())) {
        if (!std::regex_match(name, runFile)) continue;
        struct stat status;
        if (::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            continue;
        }
        ::unlinkat(folder.Get(), name.c_str(), 0);
    }
    ::unlinkat(logs, day.c_str(), AT_REMOVEDIR);  // refused while other files remain
}

}  // namespace

void RemoveOldRunLogs(const boost::filesystem::path& logsFolder, const std::string& program,
                      const Date& today) noexcept {
    if (today.IsSpecial()) return;
    try {
        const UniqueFd logs = OpenLogsFolder(logsFolder);
        if (!logs) return;
        const std::regex runFile("\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}_" +
                                 EscapeForRegex(program) + "-(events|errors)(_\\d{3,})?\\.log");
        for (const std::string& name : EntryNames(logs.Get())) {
            const std::optional<Date> day = DayOfFolder(name);
            if (!day) continue;
            if (static_cast<int64_t>(today.DayNumber()) - static_cast<int64_t>(day->DayNumber()) >=
                kRunLogRetentionDays) {
                CleanDayFolder(logs.Get(), name, runFile);
            }
        }
    } catch (...) {
        // Left for the next run.
    }
}

void RemoveOldRunLogs(const std::string& program) noexcept {
    try {
        RemoveOldRunLogs(WideToPath(logging::LogDirectory()), program, DateTime::Now().GetDate());
    } catch (...) {
        // No folder, no clean-up: the next run tries again.
    }
}

}  // namespace ovra::zenkard
