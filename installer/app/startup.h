// The installer's start-up, from the command line to the exit status: the program folder,
// the logger, the options (command line and options file), the version print, the option
// log, the option check and the application shell of the run mode.
//
//   int main(int argc, char** argv) { QuickExit(MainImpl(argc, argv)); }
//
// Exit statuses of start-up itself: 0 after printing the version, 1 without a program
// folder or without a shell, 2 for invalid options; otherwise the shell's result.
#pragma once

#include <string>

#include "installer/app/application_version.h"
#include "installer/app/gui_application.h"
#include "installer/app/installer_options.h"

namespace ovra::zenkard {

// The installer's version, 22.7248.45.0, and its revision text.
extern const ApplicationVersion kInstallerVersion;
extern const char kInstallerRevision[];
// The application name: the log-file prefix's second part and the shells' name.
extern const char kInstallerName[];
// The options file in the program folder.
extern const wchar_t kOptionsFileName[];

// The data folder's key in the configuration store: the logger keeps its "logs" there.
extern const wchar_t kDataFolderKey[];

// Points the base library's logging at a folder and a file-name prefix. Logs a failure as
// "Unable to reconfigure the logger: %1%"; throws nothing.
void SetupLogger(const std::wstring& logsDir, const std::wstring& prefix);

// The prefix of the log files of a start at that time: "%H-%M-%S" and the application
// name joined by "_", for example 14-03-59_KvetAdminInstaller.
std::wstring MakeLogFilePrefix();

// A wide C string in the file-system encoding; null or empty gives "".
std::string ToUtf8(const wchar_t* text);

// The version, revision, application name, polling event handling and the window: the
// installer's frame itself ("Установка KvetAdmin", 800 x 700, vertical synchronisation, no
// forced back-ends), since the ImGui in use opens no platform windows of its own.
void FillApplicationInfo(GuiApplicationCreateInfo& info);

// Whether the mode runs with a window: FULL_INSTALL, DO_UPDATE and ASK_UPDATE.
bool IsWindowMode(InstallerMode mode);

}  // namespace ovra::zenkard

// The start-up sequence; the exit status.
int MainImpl(int argc, char** argv);
