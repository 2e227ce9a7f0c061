/*
 * Numbers event types, names them for the log and disconnects a connector's handlers when it is
 * destroyed.
 */
#include "installer/app/event_system.h"

namespace ovra::zenkard {

namespace detail {

uint32_t NextEventTypeIndex() noexcept {
    static std::atomic<uint32_t> counter{0};
    return counter.fetch_add(1);
}

std::wstring EventTypeName(const std::type_info& type) {
    const char* name = type.name();
    // The asterisk is not part of the mangled name.
    if (*name == '*') ++name;
    return DecodeToWString(BinaryStringView(DemangleTypeName(name)), Encoding::UTF8);
}

}  // namespace detail

EventConnector::~EventConnector() {
    // Counts down from the newest record; the bus must still exist.
    for (std::size_t i = count_; i-- > 0;) {
        const Record& record = records_[i];
        EventSystem::IConnectionList* list = bus_.FindConnectionList(record.typeIndex);
        if (list && list->IsConnected(record.id)) list->Disconnect(record.id);
    }
}

}  // namespace ovra::zenkard
