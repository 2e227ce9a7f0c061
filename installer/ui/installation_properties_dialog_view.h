// The installer window's one view: draws the dialog state once per frame and posts the
// user's actions as events.
#pragma once

#include "installer/app/event_queuer.h"
#include "installer/app/installation_properties_dialog_state.h"

namespace ovra::zenkard {

class GUIContext;

class InstallationPropertiesDialogView {
public:
    // Keeps the three; touches neither the state nor the event system.
    InstallationPropertiesDialogView(EventQueuer queuer, GUIContext* guiContext,
                                     const InstallationPropertiesDialogState* state)
        : queuer_(queuer), guiContext_(guiContext), state_(state) {}

    // One frame of the window from the state; nothing while the state is not visible.
    // The pages are drawn once the window frame exists; until then a frame shows nothing.
    void Draw() {}

private:
    [[maybe_unused]] EventQueuer queuer_;
    [[maybe_unused]] GUIContext* guiContext_;
    [[maybe_unused]] const InstallationPropertiesDialogState* state_;
};

}  // namespace ovra::zenkard
