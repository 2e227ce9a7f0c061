#include "base/log/sink.h"

#include "base/log/log_record.h"

namespace ovra::log {

bool Sink::Check(const LogRecord&) const { return true; }

bool FilteredSink::Check(const LogRecord& record) const {
    // The bit is formed as a 32-bit signed value and widened with its sign, as the machine
    // shift does it (the count taken modulo 32), so type 31 also matches the high bits.
    const auto bit =
        static_cast<int32_t>(uint32_t{1} << (static_cast<uint32_t>(record.MessageType()) & 31u));
    return (static_cast<int64_t>(bit) & messageTypeMask) != 0;
}

void NestedSink::Send(const LogRecord& record) {
    if (inner_) inner_->Send(record);
}

void NestedSink::Send(LogRecord&& record) {
    if (inner_) inner_->Send(std::move(record));
}

void NestedSink::Flush() {
    if (inner_) inner_->Flush();
}

bool NestedSink::Check(const LogRecord& record) const { return inner_ && inner_->Check(record); }

}  // namespace ovra::log
