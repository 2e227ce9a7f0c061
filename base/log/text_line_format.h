// The text line of a log record, as the standard-stream sink and the text log files write
// it, and the text of a record timestamp.
//
//  12:03:04.005 TAB [4711][4712] TAB 1048576 TAB INFO TAB message
//
// (TAB is one tab character.) Optional items of the thread context and the response status
// stand between the type and the message, each followed by its own tab; an execution period
// follows the message as " [exec_period] 15".
#pragma once

#include "base/log/log_timestamp.h"
#include "base/text/allocator.h"
#include "base/text/stringify.h"

namespace ovra {
namespace log {

class LogRecord;

// Appends the record's line, without a line end, to `out`. The default formatter of the
// process (GetDefaultFormatter) until a program installs another.
void FormatLogRecordText(const Allocator<wchar_t>& out, const LogRecord& record);
// Appends that line and a line end as UTF-8 ("?" for what cannot be encoded), the same
// bytes as encoding the wide line, made without it. Returns the characters of the wide
// line, its line end included.
uint64_t EncodeLogRecordText(const Allocator<char>& out, const LogRecord& record);

}  // namespace log

// The time of day of a timestamp as "HH:MM:SS.mmm" (12 characters); the date, the tick and
// the UTC offset are not shown.
template <>
struct Stringify<log::LogTimestamp, void> {
    template <class T>
    static void ToString(const Allocator<T>& out, const log::LogTimestamp& timestamp);
};

extern template void Stringify<log::LogTimestamp, void>::ToString<wchar_t>(
    const Allocator<wchar_t>&, const log::LogTimestamp&);
extern template void Stringify<log::LogTimestamp, void>::ToString<char>(const Allocator<char>&,
                                                                        const log::LogTimestamp&);

}  // namespace ovra
