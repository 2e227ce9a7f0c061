#include "installer/app/open_in_default_application.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/process/process.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard {

namespace {

// The login name, else "USER"; the desktop user when the installer runs under sudo.
std::wstring DesktopUserName() {
    const char* name = getlogin();
    if (!name) name = std::getenv("USER");
    if (!name) throw std::runtime_error("no desktop user to open the link as");
    return DecodeToWString(BinaryStringView(name), Encoding::UTF8);
}

}  // namespace

void OpenInDefaultApplication(const std::string_view& utf8Target) {
    const std::wstring target =
        DecodeToWString(BinaryStringView(utf8Target.data(), utf8Target.size()), Encoding::UTF8);
    RunGioOpen(target);
}

void RunGioOpen(std::wstring_view target) {
    const std::wstring text(target);
    if (geteuid() != 0) {
        try {
            ovra::Process::StartDetached(L"gio", {L"open", text}, L"");
        } catch (const std::exception&) {
            // A desktop without gio opens nothing; the installer goes on regardless.
        }
        return;
    }
    // The link belongs in the session of the user at the desktop, not root's: sudo never
    // asks for a password here and fails instead. The child is neither waited for nor read.
    const std::vector<std::wstring> args = {
        L"--non-interactive", L"-u", DesktopUserName(), L"gio", L"open", text};
    try {
        ovra::Process sudo = ovra::Process::Run(L"sudo", args, ovra::IPC_PIPES, L"", false);
        static_cast<void>(sudo.GetExitStatus());
    } catch (const std::exception&) {
        // As above: a refusing or missing sudo goes unnoticed.
    }
}

}  // namespace ovra::zenkard
