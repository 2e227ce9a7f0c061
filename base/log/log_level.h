// Log levels 0 to 4 and the message types of a record.
#pragma once

namespace ovra {
namespace logging {

// 0 "выключен", 1 "минимальный", 2 "стандартный" (the default), 3 "расширенный",
// 4 "отладочный".
enum LogLevel : int { Off = 0, Minimal = 1, Standard = 2, Extended = 3, Debug = 4 };

}  // namespace logging

namespace log {

enum MessageType : int { Info = 0, Warning = 1, Error = 2, Client = 3, Invoke = 4, Console = 5 };

}  // namespace log
}  // namespace ovra
