#include "installer/app/open_in_default_application.h"

#include <unistd.h>

#include <exception>
#include <string>

#include "base/process/process.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/runner_as_user.h"

namespace ovra::zenkard {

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
    // The link belongs in the session of the user at the desktop, not root's.
    RunnerAsUserLinux runner(WideToPath(L"gio"), {L"open", text});
    static_cast<void>(runner.Run());
}

}  // namespace ovra::zenkard
