// The pieces of the preferences (welcome) page: the actions its widgets post to the logic
// thread, and the blocks it draws inside its regions. Main thread, inside the view's frame.
//
//   pages::RefreshPathBuffer(state, buffer, sizeof buffer, queuer);
//   pages::DrawInstallButton(state.preferences_received, queuer, buffer);
#pragma once

#include <cstddef>
#include <functional>

#include "installer/app/event_queuer.h"
#include "installer/app/gui/ui_font.h"
#include "installer/app/installation_properties_dialog_state.h"
#include "installer/ui/widgets/widget_options.h"

namespace ovra::zenkard::pages {

// The page's fonts.
inline const ui::Font kHeadlineFont{"Maison Neue", 32, 400, 1.0f};
inline const ui::Font kBodyFont{"Maison Neue", 18, 400, 1.0f};
inline const ui::Font kConsentFont{"Maison Neue", 14, 300, 1.0f};
inline const ui::Font kPathFont{"Maison Neue", 20, 300, 1.0f};

// While the state asks for it, copies the stored install path into the edit buffer (at
// most size - 1 bytes, cut anywhere, then a NUL) and posts InstallPathBufferUpdated.
// Returns whether it copied. size is at least 1.
bool RefreshPathBuffer(const InstallationPropertiesDialogState& state, char* buffer, size_t size,
                       const EventQueuer& queuer);

// Click actions. Each only posts; the dialog controller's handlers do the rest.
std::function<void()> LicenseLinkAction(EventQueuer queuer);
std::function<void()> PersonalDataLinkAction(EventQueuer queuer);
// SetInstallType with the choice.
std::function<void()> InstallTypeAction(EventQueuer queuer, bool full);
// SetInstallPath with the buffer's address (its text is read when the task runs), then
// StartInstallClicked.
std::function<void()> InstallAction(EventQueuer queuer, char* pathBuffer);
// ActiveInputField true.
std::function<void()> ActivatePathInputAction(EventQueuer queuer);
// ActiveInputField false, then SetInstallPath with the buffer's address.
std::function<void()> CommitInstallPathAction(EventQueuer queuer, char* pathBuffer);

// The desktop's folder dialog started at the buffer's text; a chosen folder is posted as
// SetInstallPath (UTF-8). Cancelled or failed: nothing is posted. Blocks until it closes.
void PickInstallFolder(const char* pathBuffer, const EventQueuer& queuer);

// The two options of the install type, selected by the state's choice; a click posts.
void DrawInstallTypeChoice(bool fullInstall, const EventQueuer& queuer);

// The editable path field over the buffer; Enter or leaving the field runs the commit.
void DrawInstallPathField(char* pathBuffer, size_t capacity, const std::function<void()>& commit);

// The path as one line (clipped, then "...") under an invisible click area; a press runs
// the activation.
void DrawInstallPathDisplay(const char* pathBuffer, ui::ItemState itemState,
                            const std::function<void()>& activate);

// The thin line under the path row, in both modes.
void DrawInstallPathUnderline();

// The consent sentence in two rows with its two links.
void DrawConsentLine(const EventQueuer& queuer);

// The install button "Установить": disabled until the preferences have arrived.
void DrawInstallButton(bool preferencesReceived, const EventQueuer& queuer, char* pathBuffer);

}  // namespace ovra::zenkard::pages
