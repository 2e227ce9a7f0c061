// Where the text log files live and what the two named log streams are called: the
// process-wide log file prefix, the log folder and the name traits of the "events" and
// "errors" streams.
//
//   ovra::logging::SetLogFilePrefix(L"10-15-00_Setup");   // once, at start-up
//   std::wstring name;
//   ovra::logging::RpcEvents::Name(name);                  // L"10-15-00_Setup-events"
//   std::wstring folder = ovra::logging::LogDirectory();   // <application data>/logs
//
// The prefix has no lock: set it before any thread builds log file names.
#pragma once

#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::logging {

// Replaces the process-wide prefix of log file names; an empty text clears it. The prefix
// names files inside the log folder only: a text holding '/' is reduced to what follows the
// last '/', and "." or ".." to nothing.
void SetLogFilePrefix(std::wstring prefix);
// The prefix (empty when never set).
const std::wstring& LogFilePrefix();
// The application-data folder joined with "logs", worked out anew on each call (a relative
// data folder stays the one its setting named when first met, whatever the working folder).
std::wstring LogDirectory();

// The "events" stream: every informational, warning and error record.
struct RpcEvents {
    // Each replaces the whole content of `out`.
    static void Path(std::wstring& out);  // LogDirectory()
    static void Name(std::wstring& out);  // "events", after the prefix and "-" when one is set
    static void Ext(std::wstring& out);   // "log"
};

// The "errors" stream: error records only.
struct RpcErrors {
    static void Path(std::wstring& out);
    static void Name(std::wstring& out);  // "errors", after the prefix and "-" when one is set
    static void Ext(std::wstring& out);
};

}  // namespace ovra::logging

namespace ovra::log::detail {

// The log file prefix, "-" and the word; the bare word when no prefix is set.
std::wstring MakePrefixedStreamName(const std::wstring& word);

}  // namespace ovra::log::detail
