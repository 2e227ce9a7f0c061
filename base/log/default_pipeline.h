// The default global pipeline of the process: what the logger writes through until a
// program installs its own.
//
//   ovra::log::Logger::Instance().ResetGlobalPipeline();   // builds it anew
#pragma once

#include <memory>

#include "base/log/pipeline.h"

namespace ovra::log {

// A new default pipeline: the INFO, WARNING and ERROR records as text lines on standard
// error (on standard output when "OVRA_LOG_REDIRECT_TARGET" is "stdout"), followed by the
// sinks of the registered build-sink callbacks in registry order (a callback that throws,
// or returns nothing, adds nothing).
std::shared_ptr<Pipeline> CreateDefaultGlobalPipeline();

}  // namespace ovra::log
