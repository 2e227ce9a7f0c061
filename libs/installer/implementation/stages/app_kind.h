// Which kind of application an installed copy is, and whether it suits the kind needed.
// The application answers "--target" with its kind as exit code: 0 the client
// application, 1 the operator application.
//
//   std::optional<InstallerTarget> kind = GetKind(exe);   // empty: kind unknown
#pragma once

#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <boost/filesystem/path.hpp>
#include <optional>

#include "installer/app/installer_options.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

inline const boost::posix_time::time_duration kKindQueryLimit = boost::posix_time::seconds(10);

// Runs `exe --target` and reads its exit code. An application that has not answered
// within `limit` is killed and its kind is unknown: a copy that does not answer must not
// pass for a client. Empty also for an end by a signal and for codes of 2 and above.
// Throws ovra::Exception when the program cannot be started.
std::optional<InstallerTarget> GetKind(
    const boost::filesystem::path& exe,
    const boost::posix_time::time_duration& limit = kKindQueryLimit);

// An installed operator application suits every need; otherwise the kinds must match.
bool IsInstalledTargetSuitable(InstallerTarget have, InstallerTarget need);

class CheckAppKindSuitable {
public:
    enum class Result : int { SUITABLE = 0, NOT_SUITABLE = 1, FAILED = 2 };

    CheckAppKindSuitable(const PipelineContext& context,
                         boost::posix_time::time_duration limit = kKindQueryLimit)
        : context_(context), limit_(limit) {}

    // Asks the context's executable (its run_path) for its kind and compares it with the
    // context's target. Unknown kind: FAILED when the operator application is needed,
    // NOT_SUITABLE otherwise.
    Result Do() const;

private:
    const PipelineContext& context_;
    boost::posix_time::time_duration limit_;
};

}  // namespace ovra::zenkard
