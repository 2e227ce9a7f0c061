/*
 * Settles the install folder in two steps: the first stage fills the context from the option or
 * the default, and the second posts given defaults as an event and suspends until the user
 * answers.
 */
#include "libs/installer/implementation/stages/user_preferences_stages.h"

#include "installer/app/path_text.h"
#include "libs/installer/implementation/stages/default_install_path.h"
#include "libs/pipeline/pipeline/co_awaiter.h"

namespace ovra::zenkard {

void DefaultUserPreferences::Do() {
    const std::optional<std::wstring>& given = appContext_.options.install_path.value;
    // The option is appended with /=, so an old value left here would become the front of a
    // relative path.
    context_.install_path.clear();
    if (given) {
        context_.install_path /= WideToPath(*given);
    } else {
        context_.install_path = GetDefaultInstallPath(L"KvetAdmin");
    }
}

std::optional<UserPreferences> WaitUserPreferences::Do(const UserPreferences& defaults) {
    appContext_.GetEventQueuer().Emit<events::SetPreferences>(defaults);
    // Connected on this thread right after the post, before its task can run.
    MultiEventCoAwaiter<events::StartInstall, events::CancelInstallDecision<true>> awaiter(
        appContext_, &AcceptEvent<events::StartInstall>,
        &AcceptEvent<events::CancelInstallDecision<true>>);
    const auto received = awaiter.Await();
    // Index 0 is StartInstall, the first type in the awaiter's list; reordering that list changes
    // what this test means.
    if (received.index() != 0) return std::nullopt;
    return std::get<0>(received).preferences;
}

}  // namespace ovra::zenkard
