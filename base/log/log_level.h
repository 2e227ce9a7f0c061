// Log levels 0 to 4 with their names, the process's configured level, and the message
// types of a record.
//
//   ovra::logging::LogLevel level = ovra::logging::Standard;
//   if (ovra::logging::TryLogLevelParse(L" Отладочный ", level)) { /* level == Debug */ }
//   if (ovra::logging::Logger::Level() >= ovra::logging::Extended) { /* log the details */ }
#pragma once

#include <cstdint>
#include <utility>

#include "base/text/string_view.h"

namespace ovra {
class DateTime;

namespace logging {

// 0 "выключен" (nothing is logged), 1 "минимальный" (warnings and errors), 2 "стандартный"
// (the default configured level), 3 "расширенный" (start and finish of operations),
// 4 "отладочный" (debugging detail).
enum LogLevel : int32_t { Off = 0, Minimal = 1, Standard = 2, Extended = 3, Debug = 4 };

template <int N>
struct LogLevelName {
    static const StringView Name;
};
template <>
const StringView LogLevelName<0>::Name;
template <>
const StringView LogLevelName<1>::Name;
template <>
const StringView LogLevelName<2>::Name;
template <>
const StringView LogLevelName<3>::Name;
template <>
const StringView LogLevelName<4>::Name;

// Parses a level name, ignoring case and surrounding white space. On failure returns
// false and leaves `level` unchanged.
bool TryLogLevelParse(StringView text, LogLevel& level);
// As above; an unknown name throws ovra::Exception "Ошибка разбора уровня логирования".
LogLevel LogLevelParse(StringView text);

// The process's configured level. Stateless; all members are static.
class Logger {
public:
    // The level configured under "Ядро.Логирование.Уровень" (2 when absent or not a level
    // name). Follows configuration changes; one atomic read per call. The setting is read on
    // the first call; records that read raises are checked against level 2.
    static LogLevel Level();
    // The current wall-clock time (DateTime::Now) and monotonic tick (Rdtsc).
    static std::pair<DateTime, uint64_t> Now();
    // A static empty object.
    static Logger& Instance();
};

}  // namespace logging

namespace log {

// Message types of a record; any other value is named "OTHER".
enum MessageType : int32_t {
    Info = 0,
    Warning = 1,
    Error = 2,
    Client = 3,
    Invoke = 4,
    Console = 5
};

// "INFO", "WARNING", "ERROR", "CLIENT", "INVOKE", "CONSOLE", or "OTHER" for other values.
StringView MessageTypeToString(int type);

// The configured level (logging::Logger::Level()), and whether it is not 0.
logging::LogLevel Level();
bool IsEnabled();

}  // namespace log
}  // namespace ovra
