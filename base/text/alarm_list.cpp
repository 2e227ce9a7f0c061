/*
 * Keeps one process-wide vector of callbacks behind a mutex and calls them with a message when an
 * alarm is reported. Subscribing and unsubscribing change the vector under the lock, while a
 * report copies it there and then walks the copy in slot order. A flag in the context state marks
 * a running report.
 */
#include "base/text/alarm_list.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "base/text/context_flags.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/utf8.h"

namespace ovra {

namespace {

struct AlarmSlots {
    std::mutex mutex;
    std::vector<AlarmList::Subscriber> slots;
};

AlarmSlots& TheSlots() {
    static AlarmSlots slots;
    return slots;
}

}  // namespace

const AlarmList& AlarmList::Instance() {
    static const AlarmList list;
    return list;
}

unsigned long AlarmList::Subscribe(Subscriber subscriber) const {
    auto& s = TheSlots();
    std::lock_guard lock(s.mutex);
    s.slots.push_back(std::move(subscriber));
    return s.slots.size() - 1;
}

void AlarmList::Unsubscribe(unsigned long index) const {
    auto& s = TheSlots();
    std::lock_guard lock(s.mutex);
    if (index < s.slots.size()) s.slots[index] = nullptr;
}

void AlarmList::Report(const StringView& message) const noexcept {
    auto& state = detail::CurrentContextState();
    if (state.inAlarmReport) return;
    state.inAlarmReport = true;
    try {
        const std::wstring text = message.to_string();
        std::vector<Subscriber> copy;
        {
            auto& s = TheSlots();
            std::lock_guard lock(s.mutex);
            // Calling from the copy lets a subscriber use Subscribe or Unsubscribe itself; with
            // the non-recursive mutex still held, that would deadlock.
            copy = s.slots;
        }
        for (const auto& subscriber : copy) {
            // An unsubscribed slot holds an empty function; calling it would throw and be logged
            // as an error.
            if (!subscriber) continue;
            try {
                subscriber(text);
            } catch (const Exception& e) {
                WriteErrorMsgToLog(e.ErrorMessage(), std::wstring(), false);
            } catch (const std::exception& e) {
                const char* what = e.what();
                WriteErrorMsgToLog(detail::DecodeUtf8Replacing(what, std::strlen(what)),
                                   std::wstring(), false);
            } catch (...) {
                WriteErrorMsgToLog(std::wstring(L"Произошла ошибка при вызове события в AlarmList"),
                                   std::wstring(), false);
            }
        }
    } catch (...) {
        // Memory exhaustion while copying: the report ends here.
    }
    // Also reached after the outer catch, so an exception cannot leave the flag set and silence
    // later reports.
    state.inAlarmReport = false;
}

}  // namespace ovra
