// The running time of a service as the status page shows it: "26ч 3м 7с".
#pragma once

#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

class DateTimeDelta;

// The whole hours followed by "ч " (left out when 0), the minutes of the hour followed by
// "м " (left out when 0), and the seconds followed by "с" (always): 3725 s give "1ч 2м 5с",
// 90000 s "25ч 0с".
std::wstring FormatUptimeText(const DateTimeDelta& uptime);

}  // namespace ovra
