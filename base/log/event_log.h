// ovra::EventLog: single entries in the operating system's log (syslog), with the identity
// "ovra", the process id and the daemon facility.
//
//   ovra::EventLog::WriteEntry(L"Installer", L"50% done", ovra::EventLogEntryType::Information);
//
//   ovra::EventLog log(L"Installer");
//   log.Init();
//   log.WriteEntry(L"disk full", ovra::EventLogEntryType::Error);
//   log.Close();
//
// The connection to the system log belongs to the process: Init and Close, and the static
// WriteEntry that opens and closes it, affect every EventLog of the process. The source
// name is kept but not written.
#pragma once

#include <cstdint>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

// Any value other than Error and Warning counts as Information.
enum class EventLogEntryType : int32_t { Error = 0, Warning = 1, Information = 2 };

class EventLog {
public:
    explicit EventLog(const std::wstring& source) : source_(source) {}

    // Opens the system log as "ovra" with the process id, facility daemon; true.
    bool Init();
    // One entry at the type's priority (error, warning, else info), the text in UTF-8 as it
    // is (percent signs included). A character UTF-8 cannot hold raises ovra::EncodeException
    // and nothing is written. Does not open the system log: without Init the C library's
    // defaults apply.
    void WriteEntry(const std::wstring& text, EventLogEntryType type) const;
    // Opens the system log as Init does, writes one entry, and closes it again.
    static void WriteEntry(const std::wstring& source, const std::wstring& text,
                           EventLogEntryType type);
    void Close();
    // Does nothing: the system log is not ours to clear.
    void Clear() const {}

    const std::wstring& Source() const { return source_; }

private:
    std::wstring source_;
};

namespace detail {

// The syslog priority of an entry type: LOG_ERR, LOG_WARNING or LOG_INFO.
int EventLogPriority(EventLogEntryType type);

}  // namespace detail
}  // namespace ovra
