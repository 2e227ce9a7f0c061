// Stage classes of the pipelines' own steps, whose work the controllers' do-functions do,
// and the error handler's do-function that they share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "installer/app/application_version.h"
#include "installer/app/event_system.h"
#include "installer/app/events.h"
#include "installer/app/log_lines.h"
#include "libs/pipeline/pipeline/pipeline_context.h"
#include "libs/pipeline/pipeline/stage.h"

namespace ovra::zenkard {

struct ErrorHandler {};
struct LastStage {};
struct GetLocalVersion {};
struct CompareVersions {};
struct InstallFinished {};

// Whether `remote` is newer than `local`: the first number that differs decides.
inline bool IsNewerVersion(const ApplicationVersion& remote, const ApplicationVersion& local) {
    if (remote.major != local.major) return remote.major > local.major;
    if (remote.minor != local.minor) return remote.minor > local.minor;
    if (remote.build != local.build) return remote.build > local.build;
    return remote.revision > local.revision;
}

// The window's progress, 0 to 80, for `downloaded` of `total` bytes; empty while the total
// is unknown. Computed in single precision and truncated, so that a download a few bytes
// short of a large total already shows 80; held at 80 should more arrive than announced.
inline std::optional<int> DownloadProgressPercent(uint64_t downloaded, uint64_t total) {
    if (total == 0) return std::nullopt;
    const float share = static_cast<float>(downloaded) * 80.0f / static_cast<float>(total);
    return static_cast<int>(std::min(share, 80.0f));
}

// Moves to the error handler, which reports the failure.
inline void MoveToErrorHandler(const pipeline::PipelineView& view) {
    view.pipeline->MoveTo(pipeline::StageReference::To<ErrorHandler>());
}

// Logs `text` (when given) at ERROR, stores `code` (when given) and moves to the error
// handler.
inline void FailStage(PipelineContext& state, const pipeline::PipelineView& view,
                      const wchar_t* text, InstallerErrorCode code = InstallerErrorCode::None) {
    if (text) ZK_LOG_ERROR(text);
    if (code != InstallerErrorCode::None) state.error_code = code;
    MoveToErrorHandler(view);
}

// Keeps why the trust rules refused the program a run would have started (GetAppExe's
// refusal; nothing when none was refused) as the reason its failure page gives.
inline void KeepStartRefusal(PipelineContext& state, const std::wstring& refusal) {
    if (!refusal.empty()) state.error_reason = EncodeToString(StringView(refusal), Encoding::UTF8);
}

// The do-function of a pipeline's stage 0: its first visit, at start, moves on; every
// later visit is a failure, which `report` announces before the pipeline closes. Copies of
// the function share the first-visit flag.
template <class Report>
auto MakeErrorHandlerDo(Report report) {
    auto first = std::make_shared<bool>(true);
    return pipeline::MakeStageDo(
        [first, report = std::move(report)](ErrorHandler&, const pipeline::PipelineView& view) {
            if (*first) {
                *first = false;
                view.pipeline->Next();
                return;
            }
            report();
            ZK_LOG_ERROR(L"Installer got error!");
            view.pipeline->Close();
        });
}

// The do-function of a pipeline's last stage: announces the run's exit code and closes.
inline auto MakeLastStageDo(EventSystem& bus, const PipelineContext& state) {
    return pipeline::MakeStageDo([&bus, &state](LastStage&, const pipeline::PipelineView& view) {
        ZK_LOG_INFO(L"PIPELINE EXIT CODE = %1%", state.exit_code);
        bus.Emit<status::Finished>(state.exit_code);
        view.pipeline->Close();
    });
}

}  // namespace ovra::zenkard
