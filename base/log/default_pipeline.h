// The standard pipelines of the process: the default global one, which the logger uses until
// a program installs its own, and the pipeline of a thread that logs into files of its own.
//
//   #include "base/log/log_file_location.h"
//   #include "base/log/logger.h"
//   ovra::logging::SetLogFilePrefix(L"10-15-00_Setup");
//   ovra::log::Logger::Instance().ResetGlobalPipeline();   // builds the default one anew
//
// With "OVRA_LOG_REDIRECT_TARGET" set to "stdout" the records go to standard output instead
// of the log files. Both log files are written as each record arrives.
#pragma once

#include <memory>

#include "base/log/pipeline.h"
#include "base/text/string_view.h"

namespace ovra::log {

// A new pipeline: the "errors" file (ERROR records), the "events" file (INFO, WARNING and
// ERROR records), both rotating in the log folder with the configured retention, then the
// sinks of the registered build-sink callbacks in registry order (a callback that throws,
// or returns nothing, adds nothing). Other failures propagate.
std::shared_ptr<Pipeline> CreateDefaultGlobalPipeline();

// A new pipeline for a thread's own files: the streams <prefix>errors and <prefix>events
// (after the log file prefix and "-" when one is set), batched when
// "Ядро.Логирование.АсинхроннаяЗаписьФайловыхЛогов" is true. No callback sinks.
std::shared_ptr<Pipeline> CreatePrefixedThreadPipeline(const StringView& prefix);

}  // namespace ovra::log
