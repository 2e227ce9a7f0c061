/*
 * Sums call times while the log level is above Extended and reports them from the destructor if
 * they exceed a limit. The level is read once, in the constructor, so details_ and method_ are
 * filled exactly when enabled_ is true, and the other methods test that flag before dereferencing
 * them.
 */
#include "base/funclist/trigger_logger.h"

#include "base/config/config.h"
#include "base/log/log_level.h"
#include "base/text/error_log.h"

namespace ovra {

TriggerLogger::TriggerLogger(const std::wstring& method)
    : enabled_(log::Level() > logging::Extended) {
    if (!enabled_) return;
    details_.emplace();
    method_.emplace(method);
}

TriggerLogger::~TriggerLogger() {
    if (!enabled_) return;
    try {
        const long limit = *Config::Instance().GetValue<long>(
            L"Ядро.Логирование.МаксимальноеВремяВыполненияТриггеров", 1000L);
        // The limit itself is still accepted: with 1000, a total of 1000 stays silent and 1001
        // warns.
        if (total_ <= limit) return;
        WarningMsg(
            L"Внимание! Общее время выполнения триггеров превысило указанное в настройках "
            L"и составило " +
            std::to_wstring(total_) + L" мс. Исполняемая функция " + *method_ +
            L". Детальное время вызовов:\n" + *details_);
    } catch (...) {
        // A report must not turn a finished call into a failure.
    }
}

void TriggerLogger::AddCallTime(const StringView& caller, int64_t milliseconds) {
    if (!enabled_) return;
    details_->append(caller.data(), caller.size());
    *details_ += L" - " + std::to_wstring(milliseconds) + L"\n";
    total_ += milliseconds;
}

}  // namespace ovra
