// Process-wide subscribers to fatal errors. A subscription is identified by the index of
// its slot; unsubscribing empties the slot, so indices stay valid and are never reused.
//
//   auto id = ovra::AlarmList::Instance().Subscribe([](const std::wstring& m) { /* page */ });
//   ovra::AlarmList::Instance().Unsubscribe(id);
#pragma once

#include <functional>
#include <string>

#include "base/text/string_view.h"

namespace ovra {

class AlarmList {
public:
    using Subscriber = std::function<void(const std::wstring&)>;

    static const AlarmList& Instance();

    unsigned long Subscribe(Subscriber subscriber) const;
    // An index at or past the end is ignored.
    void Unsubscribe(unsigned long index) const;
    // Calls every subscriber with the message, outside the lock; a subscriber's exception is
    // logged and the others still run. A report from inside a report on the same context
    // returns at once. Never throws.
    void Report(const StringView& message) const noexcept;

private:
    AlarmList() = default;
};

}  // namespace ovra
