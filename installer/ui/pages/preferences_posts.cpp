/*
 * Connects the preferences page to the logic side: the path is copied from the dialog state into
 * the page's edit buffer, and user actions go back as events. Each action factory returns a
 * callable holding its own queuer copy, so it emits when invoked, not when built.
 */
#include <algorithm>
#include <cstring>

#include "installer/app/events.h"
#include "installer/ui/pages/preferences_page_parts.h"

namespace ovra::zenkard::pages {

// Copies only while the state marks the buffer dirty, and cuts long paths: with size 8,
// "/home/tester" becomes "/home/t" plus the terminator. size must be at least 1, or size - 1 wraps
// around.
bool RefreshPathBuffer(const InstallationPropertiesDialogState& state, char* buffer, size_t size,
                       const EventQueuer& queuer) {
    if (!state.path_buffer_dirty) return false;
    const size_t n = std::min(state.install_path.size(), size - 1);
    std::memcpy(buffer, state.install_path.data(), n);
    buffer[n] = '\0';
    queuer.Emit<events::InstallPathBufferUpdated>();
    return true;
}

std::function<void()> LicenseLinkAction(EventQueuer queuer) {
    return [queuer] { queuer.Emit<events::LicenseAgreementClickedEvent>(); };
}

std::function<void()> PersonalDataLinkAction(EventQueuer queuer) {
    return [queuer] { queuer.Emit<events::PersonalDataClickedEvent>(); };
}

std::function<void()> InstallTypeAction(EventQueuer queuer, bool full) {
    return [queuer, full] { queuer.Emit<events::SetInstallType>(full); };
}

std::function<void()> InstallAction(EventQueuer queuer, char* pathBuffer) {
    // The path task runs first, so the controller holds the typed path when it starts.
    return [queuer, pathBuffer] {
        queuer.Emit<events::SetInstallPath>(pathBuffer);
        queuer.Emit<events::StartInstallClicked>();
    };
}

std::function<void()> ActivatePathInputAction(EventQueuer queuer) {
    return [queuer] { queuer.Emit<events::ActiveInputField>(true); };
}

// Captures the pointer, not the text, so the buffer must outlive the callable and is read at
// commit time.
std::function<void()> CommitInstallPathAction(EventQueuer queuer, char* pathBuffer) {
    return [queuer, pathBuffer] {
        queuer.Emit<events::ActiveInputField>(false);
        queuer.Emit<events::SetInstallPath>(pathBuffer);
    };
}

}  // namespace ovra::zenkard::pages
