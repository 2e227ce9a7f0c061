// The installer's in-process event bus. Each event type has its own list of handlers;
// raising an event calls them synchronously, in connection order, on the raising thread.
// The bus has no lock: it is used by one thread at a time (the thread that runs the task
// queue); other threads post emissions through EventQueuer.
//
//   EventConnector connector(bus);
//   connector.Connect<status::Done>([](const status::Done& e) { ... });
//   bus.Emit<status::Done>(true);        // logs "RECEIVED EVENT: ...", calls the handler
//
// A handler's exception is logged and the remaining handlers still run. Every party keeps
// its connections in an EventConnector, which drops them, newest first, when destroyed.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "installer/app/log_lines.h"

namespace ovra::zenkard {

namespace detail {

// The next event type index of the process, from 0.
uint32_t NextEventTypeIndex() noexcept;

// The demangled name of a type, for log lines.
std::wstring EventTypeName(const std::type_info& type);

}  // namespace detail

// The index of an event type: taken from a process-wide counter the first time any code
// asks for it, the same for every bus.
template <class TEvent>
uint32_t EventTypeIndex() noexcept {
    static const uint32_t index = detail::NextEventTypeIndex();
    return index;
}

class EventSystem {
public:
    // One event type's handler list, as the connectors see it.
    class IConnectionList {
    public:
        virtual ~IConnectionList() = default;
        // Deactivates the connection with that id; an id not connected changes nothing.
        virtual void Disconnect(uint64_t id) = 0;
        virtual bool IsConnected(uint64_t id) = 0;
    };

    template <class TEvent>
    class ConnectionList;

    EventSystem() = default;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // TEvent's list, created on first use.
    template <class TEvent>
    ConnectionList<TEvent>& GetConnectionList();

    // The list with that type index, or null when this bus has none.
    IConnectionList* FindConnectionList(uint32_t index) const noexcept {
        return index < lists_.size() ? lists_[index].get() : nullptr;
    }

    // Writes the TRACE line "RECEIVED EVENT: %1%" with TEvent's name, unless excluded.
    template <class TEvent>
    void Log() const;

    // Excludes TEvent from the receipt log.
    template <class TEvent>
    void DisableLog() {
        logExclusions_.insert(typeid(TEvent).name());
    }

    // Logs the receipt, then raises the event built from the arguments.
    template <class TEvent, class... Args>
    void Emit(Args&&... args) {
        Log<TEvent>();
        GetConnectionList<TEvent>().Emit(std::forward<Args>(args)...);
    }

private:
    std::vector<std::unique_ptr<IConnectionList>> lists_;
    std::set<std::string> logExclusions_;
};

template <class TEvent>
class EventSystem::ConnectionList final : public EventSystem::IConnectionList {
public:
    using Handler = std::function<void(const TEvent&)>;

    struct Connection {
        Handler handler;
        uint64_t id = 0;
        bool active = false;
    };

    // Adds an active connection: callable at once, or from the end of the running
    // emission of TEvent when there is one.
    void AddConnection(Connection&& connection) {
        connection.active = true;
        if (emitDepth_ != 0) {
            pending_.push_back(std::move(connection));
        } else {
            live_.push_back(std::move(connection));
        }
    }

    uint64_t TakeConnectionId() { return nextId_++; }

    // Raises one event: calls every active live handler in connection order. Handlers may
    // raise events, connect and disconnect; a connection made now is called from the next
    // emission on, one disconnected now is not called again. Never throws.
    template <class... Args>
    void Emit(Args&&... args) const noexcept;

    void Disconnect(uint64_t id) override {
        EmitScope scope(*this);
        for (Connection& connection : live_) {
            if (connection.active && connection.id == id) {
                connection.active = false;
                cleanupNeeded_ = true;
                break;
            }
        }
    }

    bool IsConnected(uint64_t id) override {
        EmitScope scope(*this);
        for (const Connection& connection : live_) {
            if (connection.active && connection.id == id) return true;
        }
        return false;
    }

private:
    // While any scope is open the live list keeps its shape: deactivated connections stay
    // in place and new ones wait in the pending list. The outermost scope compacts.
    class EmitScope {
    public:
        explicit EmitScope(const ConnectionList& list) : list_(list) { ++list_.emitDepth_; }
        ~EmitScope() { list_.EndEmit(); }
        EmitScope(const EmitScope&) = delete;
        EmitScope& operator=(const EmitScope&) = delete;

    private:
        const ConnectionList& list_;
    };

    void EndEmit() const noexcept {
        if (--emitDepth_ != 0) return;
        if (cleanupNeeded_) {
            live_.remove_if([](const Connection& c) { return !c.active; });
            cleanupNeeded_ = false;
        }
        if (!pending_.empty()) live_.splice(live_.end(), pending_);
    }

    mutable std::list<Connection> live_;
    mutable std::list<Connection> pending_;
    mutable int32_t emitDepth_ = 0;
    mutable bool cleanupNeeded_ = false;
    uint64_t nextId_ = 0;
};

template <class TEvent>
template <class... Args>
void EventSystem::ConnectionList<TEvent>::Emit(Args&&... args) const noexcept {
    try {
        // Members not given are zero: that is how events carry defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
        const TEvent event{std::forward<Args>(args)...};
#pragma GCC diagnostic pop
        EmitScope scope(*this);
        for (const Connection& connection : live_) {
            if (!connection.active) continue;
            try {
                connection.handler(event);
            } catch (const std::exception& e) {
                ZK_LOG_ERROR(L"EVENT HANDLE EXCEPTION %1%: %2%",
                             detail::EventTypeName(typeid(TEvent)), e);
            } catch (...) {
                ZK_LOG_ERROR(L"EVENT HANDLE UNKNOWN EXCEPTION %1%",
                             detail::EventTypeName(typeid(TEvent)));
            }
        }
    } catch (...) {
        // Only building the event itself can fail here (memory): nobody receives it.
    }
}

template <class TEvent>
EventSystem::ConnectionList<TEvent>& EventSystem::GetConnectionList() {
    const uint32_t index = EventTypeIndex<TEvent>();
    if (lists_.size() <= index) lists_.resize(index + 1);
    if (!lists_[index]) lists_[index] = std::make_unique<ConnectionList<TEvent>>();
    return static_cast<ConnectionList<TEvent>&>(*lists_[index]);
}

template <class TEvent>
void EventSystem::Log() const {
    if (logExclusions_.count(typeid(TEvent).name())) return;
    ZK_LOG_TRACE(L"RECEIVED EVENT: %1%", detail::EventTypeName(typeid(TEvent)));
}

// The event connections of one party (at most 512), dropped newest first when it is
// destroyed. Not copied.
class EventConnector {
public:
    static constexpr std::size_t kMaxConnections = 512;

    explicit EventConnector(EventSystem& bus) : bus_(bus) {}
    ~EventConnector();
    EventConnector(const EventConnector&) = delete;
    EventConnector& operator=(const EventConnector&) = delete;

    // Connects a handler taking const TEvent&. Returns its id and true. Throws
    // std::length_error beyond kMaxConnections, before connecting: a handler that the
    // connector could not drop would outlive its owner.
    template <class TEvent, class Handler>
    std::pair<uint64_t, bool> Connect(Handler&& handler) {
        if (count_ == kMaxConnections) throw std::length_error("too many event connections");
        auto& list = bus_.GetConnectionList<TEvent>();
        typename EventSystem::ConnectionList<TEvent>::Connection connection;
        connection.handler = std::forward<Handler>(handler);
        connection.id = list.TakeConnectionId();
        const uint64_t id = connection.id;
        list.AddConnection(std::move(connection));
        records_[count_++] = Record{id, EventTypeIndex<TEvent>()};
        return {id, true};
    }

    // Re-raises every From as a To carrying From's `member`, within the same emission.
    template <class From, class To>
    EventConnector& SetupTransfer(int From::*member) {
        EventSystem& bus = bus_;
        Connect<From>([&bus, member](const From& e) { bus.Emit<To>(e.*member); });
        return *this;
    }

    std::size_t Count() const { return count_; }

private:
    struct Record {
        uint64_t id = 0;
        uint32_t typeIndex = 0;
    };

    EventSystem& bus_;
    std::array<Record, kMaxConnections> records_{};
    std::size_t count_ = 0;
};

}  // namespace ovra::zenkard
