#include "installer/app/open_in_default_application.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/app/log_lines.h"

namespace ovra::zenkard {

namespace {

std::string Narrow(std::wstring_view text) {
    return EncodeToString(StringView(text.data(), text.size()), Encoding::UTF8);
}

// Starts the program detached from the installer: the middle child ends at once and is
// reaped here, so the program is adopted by init and leaves no zombie behind.
void SpawnDetached(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    const pid_t middle = fork();
    if (middle < 0) return;
    if (middle == 0) {
        setsid();
        if (fork() == 0) {
            execvp(argv[0], argv.data());
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string DesktopUserName() {
    if (const char* login = getlogin()) return login;
    if (const char* user = std::getenv("USER")) return user;
    return std::string();
}

}  // namespace

void OpenInDefaultApplication(const std::string_view& utf8Target) {
    const std::wstring target =
        DecodeToWString(BinaryStringView(utf8Target.data(), utf8Target.size()), Encoding::UTF8);
    RunGioOpen(target);
}

void RunGioOpen(std::wstring_view target) {
    const std::string narrowTarget = Narrow(target);
    if (geteuid() != 0) {
        SpawnDetached({"gio", "open", narrowTarget});
        return;
    }
    const std::string user = DesktopUserName();
    if (user.empty()) return;
    SpawnDetached({"sudo", "--non-interactive", "-u", user, "gio", "open", narrowTarget});
}

}  // namespace ovra::zenkard
