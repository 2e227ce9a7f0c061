/*
 * Encodes wide text as UTF-8 and passes it to syslog; the static WriteEntry wraps the member one
 * between opening and closing the log.
 */
#include "base/log/event_log.h"

#include <syslog.h>

#include "base/text/encoding.h"

namespace ovra {

namespace {

// openlog keeps the pointer, so the identity must live as long as the process.
constexpr const char kIdentity[] = "ovra";

void OpenSystemLog() { ::openlog(kIdentity, LOG_PID | LOG_CONS, LOG_DAEMON); }

}  // namespace

namespace detail {

int EventLogPriority(EventLogEntryType type) {
    switch (type) {
        case EventLogEntryType::Error:
            return LOG_ERR;
        case EventLogEntryType::Warning:
            return LOG_WARNING;
        default:
            return LOG_INFO;
    }
}

}  // namespace detail

bool EventLog::Init() {
    OpenSystemLog();
    // openlog returns no status, so there is no failure to pass on.
    return true;
}

void EventLog::WriteEntry(const std::wstring& text, EventLogEntryType type) const {
    // The encoded text is passed as an argument to "%s", never as the format: in "50% done" the "%
    // d" would be read as a conversion with no argument behind it.
    const std::string encoded =
        EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
    ::syslog(detail::EventLogPriority(type), "%s", encoded.c_str());
}

void EventLog::WriteEntry(const std::wstring& source, const std::wstring& text,
                          EventLogEntryType type) {
    OpenSystemLog();
    // A destructor does the closing, so the log is closed even when the encoding throws.
    struct CloseAtEnd {
        ~CloseAtEnd() { ::closelog(); }
    } closeAtEnd;
    EventLog(source).WriteEntry(text, type);
}

void EventLog::Close() { ::closelog(); }

}  // namespace ovra
