#include "installer/app/runner_as_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

#include "base/process/process.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"

namespace ovra::zenkard {

namespace {

// The account's own name when `name` is an existing user other than root. Looking the
// name up also keeps sudo's "#<uid>" form, which would name root as "#0", out.
std::optional<std::string> NonRootUser(const char* name) {
    if (!name || !*name || name[0] == '#') return std::nullopt;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        found->pw_uid == 0 || !found->pw_name) {
        return std::nullopt;
    }
    return std::string(found->pw_name);
}

}  // namespace

std::optional<std::wstring> FindDesktopUser() {
    std::optional<std::string> user = NonRootUser(getlogin());
    if (!user) user = NonRootUser(std::getenv("USER"));
    if (!user) return std::nullopt;
    return DecodeToWString(BinaryStringView(*user), Encoding::UTF8);
}

RunnerAsUserLinux::RunnerAsUserLinux(const boost::filesystem::path& program,
                                     const std::vector<std::wstring>& args)
    : program_(program), args_(args) {}

bool RunnerAsUserLinux::Run() {
    const std::optional<std::wstring> user = FindDesktopUser();
    if (!user) {
        ZK_LOG_WARNING(L"No desktop user other than root is known, %1% is not run",
                       PathToWide(program_));
        return false;
    }
    std::vector<std::wstring> words = {L"--non-interactive", L"-u", *user, PathToWide(program_)};
    words.insert(words.end(), args_.begin(), args_.end());
    try {
        ovra::Process sudo = ovra::Process::Run(L"sudo", words, ovra::IPC_PIPES, L"", false);
        return !sudo.GetExitStatus();
    } catch (const std::exception&) {
        // A missing sudo opens nothing; the installer goes on regardless.
        return false;
    }
}

}  // namespace ovra::zenkard
