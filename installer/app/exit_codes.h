// The exit codes the window modes end with, besides 0 for a run that did what it was asked.
#pragma once

namespace ovra::zenkard {

// The exit code the run is asked to end with when the user cancels a running installation
// before it changed what is installed.
inline constexpr int kInstallationCancelledExitCode = 1;
// The exit code of a window mode without its window: none could be opened, or the display
// was lost while it was made, before anything of the run had begun.
inline constexpr int kNoWindowExitCode = 1;
// The exit code the run ends with when the user closes the failure page.
inline constexpr int kFailedRunExitCode = 1;
// The same for a run that failed or was cancelled once its new version was in place
// (status::Done's `deployed`): whoever started the run learns that the application was
// replaced all the same.
inline constexpr int kUpdateDeployedExitCode = 44;

}  // namespace ovra::zenkard
