#include "installer/app/startup.h"

#include <boost/filesystem/path.hpp>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "base/config/config.h"
#include "base/datetime/date_time.h"
#include "base/log/log_file_location.h"
#include "base/log/logger.h"
#include "base/text/format.h"
#include "installer/app/app_controller.h"
#include "installer/app/check_args.h"
#include "installer/app/exit_codes.h"
#include "installer/app/gui/default_font_set.h"
#include "installer/app/gui/gui_context.h"
#include "installer/app/log_lines.h"
#include "installer/app/old_run_logs.h"
#include "installer/app/option_meta.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"
#include "installer/app/program_options_parser.h"
#include "installer/app/run_error.h"
#include "installer/app/window_unavailable.h"
#include "installer/trust/runs_own.h"
#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"

namespace ovra::zenkard {

const ApplicationVersion kInstallerVersion{
    OVRA_INSTALLER_VERSION_MAJOR, OVRA_INSTALLER_VERSION_MINOR, OVRA_INSTALLER_VERSION_PATCH,
    OVRA_INSTALLER_VERSION_TWEAK};
const char kInstallerRevision[] = "r15457.fb7a0be8f";
const char kInstallerName[] = "KvetAdminInstaller";
const wchar_t kOptionsFileName[] = L"KvetAdminInstaller.conf";
const wchar_t kDataFolderKey[] = L"Ядро.Сервер приложений.КаталогДанных";

void SetupLogger(const std::wstring& logsDir, const std::wstring& prefix) {
    try {
        ovra::Config::Instance().Set(kDataFolderKey, logsDir);
        ovra::logging::SetLogFilePrefix(prefix);
        // The pipeline built at load wrote to the default folder: rebuild it for ours.
        ovra::log::Logger::Instance().ResetGlobalPipeline();
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(L"Unable to reconfigure the logger: %1%", e);
    } catch (...) {
        ZK_LOG_ERROR(L"Unable to reconfigure the logger: Unknown error");
    }
}

std::wstring MakeLogFilePrefix() {
    return ovra::Format(L"%1%_%2%", ovra::DateTime::Now().ToString(L"%H-%M-%S"),
                        DecodeToWString(BinaryStringView(kInstallerName), Encoding::UTF8));
}

std::string ToUtf8(const wchar_t* text) {
    if (!text || !*text) return std::string();
    return WideToPath(text).string();
}

void FillApplicationInfo(GuiApplicationCreateInfo& info) {
    info.version.major = kInstallerVersion.major;
    info.version.minor = kInstallerVersion.minor;
    info.version.build = kInstallerVersion.build;
    info.revision = DecodeToWString(BinaryStringView(kInstallerRevision), Encoding::UTF8);
    info.gui.eventHandlingMode = GuiApplicationConfiguration::Polling;
    info.applicationName = kInstallerName;

    GUIContextConfiguration window;
    window.title = "Установка KvetAdmin";
    window.width = 800;
    window.height = 700;
    window.vsync = true;
    window.secondWindow = false;
    info.window = window;
}

bool IsWindowMode(InstallerMode mode) {
    const auto value = static_cast<uint32_t>(mode);
    return value < 7 && ((0x52u >> value) & 1u) != 0;
}

namespace {

std::optional<boost::filesystem::path> FindProgramFolder() {
    const std::unique_ptr<IPlatformDirs> dirs = CreatePlatformDirs();
    GiveTheRunsHomeToItsPrograms(*dirs);
    return GetProgramFolder(*dirs);
}

// The options file at `file` in the program folder `folder` when the run may obey what it
// holds; else, after a WARNING naming it and why, the empty path: a file another user wrote,
// or could have put in a folder of theirs, would tell the run (root's too) what to install
// from where.
boost::filesystem::path OwnOptionsFile(const boost::filesystem::path& folder,
                                       const boost::filesystem::path& file) {
    for (const boost::filesystem::path& at : {folder, file}) {
        if (const std::wstring why = WhyNotRunsOwn(at); !why.empty()) {
            ZK_LOG_WARNING(L"The options file %1% is not read: %2%: %3%", PathToWide(file),
                           PathToWide(at), why);
            return {};
        }
    }
    return file;
}

// What a run without a home lacks, for the console.
std::string NoHomeText() {
    const std::wstring why = WhyNoHomeDir();
    return EncodeToString(StringView(why), Encoding::UTF8);
}

GuiApplicationCreateInfo MakeApplicationInfo() {
    GuiApplicationCreateInfo info{};
    info.window.title = "Gui Context Window";
    info.window.width = 1024;
    info.window.height = 768;
    info.window.vsync = true;
    info.gui.eventHandlingMode = GuiApplicationConfiguration::Waiting;
    FillApplicationInfo(info);
    return info;
}

// A refused run (2) tells its user why on the standard error stream, whatever its mode: no
// window was shown. A console run that failed (1) does so too; a window mode has shown its
// failure in the window (one that could not open its window says so where it fails).
int ReportedExit(int code, const std::optional<InstallerMode>& mode) {
    if (code == 2 || (code == 1 && !(mode && IsWindowMode(*mode)))) ReportRunError(std::cerr);
    return code;
}

}  // namespace

}  // namespace ovra::zenkard

int MainImpl(int argc, char** argv) {
    using namespace ovra::zenkard;

    const std::optional<boost::filesystem::path> programFolder = FindProgramFolder();
    if (!programFolder) {
        std::cerr << "Unable to get user logs folder directory: " << NoHomeText() << std::endl;
        return 1;
    }
    const std::wstring logsDir = PathToWide(*programFolder);
    const std::wstring prefix = MakeLogFilePrefix();
    SetupLogger(logsDir, prefix);

    const boost::filesystem::path defaultConfig = OwnOptionsFile(
        *programFolder, *programFolder / boost::filesystem::path(ToUtf8(kOptionsFileName)));
    ParsedProgramOptions parsed = ParseProgramOptions(argc, argv, defaultConfig);
    InstallerProgramOptionsData& options = parsed.options;

    if (options.version.value.value_or(false)) {
        std::wcout << kInstallerVersion.ToString() << std::endl;
        return 0;
    }

    if (options.log_file.value) {
        SetupLogger(logsDir, *options.log_file.value);
        ZK_LOG_INFO(L"Logging reconfigured, previous log file prefix  %1%", prefix);
    }

    RemoveOldRunLogs(kInstallerName);
    OptionsLogger::Log(ToOptionMetaList(options));

    // Options that could not be read whole may lack the mode the caller asked for; running
    // with the default mode instead would download and start software nobody asked for.
    if (!parsed.complete) {
        ZK_LOG_ERROR(L"Invalid command line or options file, nothing is started");
        return ReportedExit(2, options.mode.value);
    }
    if (!CheckArgs(options)) return ReportedExit(2, options.mode.value);
    // A run started from a temporary folder (a maintenance copy, a downloaded installer)
    // keeps that folder from later runs' clean-up until it ends.
    HoldMarkOfOwnCopy();

    GuiApplicationCreateInfo info = MakeApplicationInfo();
    const InstallerMode mode = *options.mode.value;
    if (IsWindowMode(mode)) {
        std::unique_ptr<GuiApplication> shell =
            GuiApplication::CreateApplication<AppController>(std::move(info), options);
        if (!shell) {
            ZK_LOG_ERROR(L"Could not instantiate Application");
            ReportWindowUnavailable(std::cerr, NoWindowText(std::getenv("DISPLAY")));
            return kNoWindowExitCode;
        }
        // The atlas reads the faces until the run ends.
        const ui::FontSet fonts = DefaultFontSet();
        shell->GetGuiContext().interfaceContext->LoadFonts(fonts.faces, fonts.requests);
        return shell->Execute();
    }
    ApplicationCreateInfo consoleInfo = std::move(info);
    std::unique_ptr<Application> shell =
        Application::CreateApplication<AppController>(std::move(consoleInfo), options);
    if (!shell) {
        ZK_LOG_ERROR(L"Could not instantiate Application");
        return ReportedExit(1, mode);
    }
    return ReportedExit(shell->Execute(), mode);
}
