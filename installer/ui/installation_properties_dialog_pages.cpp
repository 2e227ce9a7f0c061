// The pages and popups of the window. Each page draws into the "Content" region; until a
// page has its own drawing it leaves the region empty.
#include "installer/ui/installation_properties_dialog_view.h"

namespace ovra::zenkard {

void InstallationPropertiesDialogView::DrawInstallProgressPage() {}

void InstallationPropertiesDialogView::DrawNewVersionPage() {}

void InstallationPropertiesDialogView::DrawFailPage() {}

void InstallationPropertiesDialogView::DrawPopups() {}

}  // namespace ovra::zenkard
