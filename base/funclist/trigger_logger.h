// ovra::TriggerLogger: at the debug log level, sums the run times of the callers of one call
// attempt and, when it ends, warns when the sum exceeds the configured limit
// "Ядро.Логирование.МаксимальноеВремяВыполненияТриггеров" (milliseconds, default 1000).
// Below the debug level it measures, reads and writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/text/string_view.h"

namespace ovra {

class TriggerLogger {
public:
    explicit TriggerLogger(const std::wstring& method);
    TriggerLogger(const TriggerLogger&) = delete;
    TriggerLogger& operator=(const TriggerLogger&) = delete;
    ~TriggerLogger();

    bool Enabled() const { return enabled_; }
    // Adds "<caller> - <ms>\n" to the details and the time to the total.
    void AddCallTime(const StringView& caller, int64_t milliseconds);

private:
    bool enabled_;
    std::optional<std::wstring> details_;
    int64_t total_ = 0;
    std::optional<std::wstring> method_;
};

}  // namespace ovra
