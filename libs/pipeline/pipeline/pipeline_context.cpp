#include "libs/pipeline/pipeline/pipeline_context.h"

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"

namespace ovra::zenkard {

namespace {

// A given option replaces the path; an empty text leaves it empty.
void FillPath(boost::filesystem::path& path, const OptionField<std::wstring>& option) {
    if (!option.IsSet()) return;
    path.clear();
    // UTF-8, as every other path of the installer, whatever the locale: the path library's
    // own conversion fails on non-ASCII text under LANG=C.
    if (!option.value->empty()) path = WideToPath(*option.value);
}

ApplicationVersion ParseVersionOption(const std::wstring& text) {
    const std::string utf8 = EncodeToString(StringView(text.data(), text.size()), Encoding::UTF8);
    return ApplicationVersion::Parse(utf8).value_or(ApplicationVersion{});
}

}  // namespace

void FillPipelineContext(PipelineContext& context, const InstallerProgramOptionsData& options,
                         const ApplicationVersion& installerVersion) {
    context.server_type = options.server_type.value.value_or(ServerType::Production);
    context.target = options.target.value.value_or(InstallerTarget::KvetAdmin);
    FillPath(context.archive_file, options.archive_file);
    FillPath(context.install_path, options.install_path);
    context.debug = options.debug.value.value_or(false);
    context.installer_mode_version =
        options.installer_mode_version.value.value_or(InstallerModeVersion::Legacy);
    if (options.cur_version.IsSet()) {
        context.local_version = ParseVersionOption(*options.cur_version.value);
    }
    if (options.mode.value == InstallerMode::SELF_UPDATE) {
        context.local_version = options.app_version.IsSet()
                                    ? ParseVersionOption(*options.app_version.value)
                                    : installerVersion;
    }
}

}  // namespace ovra::zenkard
