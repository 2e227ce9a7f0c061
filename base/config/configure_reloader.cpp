#include "base/config/configure_reloader.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/config/config.h"
#include "base/log/log_record.h"
#include "base/text/scope_guard.h"
#include "base/values/uuid.h"

namespace ovra {

namespace {

void WriteTrackingLine(const wchar_t* withKeys, const wchar_t* allKeys,
                       const std::set<std::wstring>& keys) {
    if (!log::LogRecord::CheckLevel(logging::Minimal)) return;
    std::wstring text;
    if (keys.empty()) {
        text = allKeys;
    } else {
        text = withKeys;
        for (const auto& key : keys) text.append(key).append(L"\n");
    }
    log::Submit(log::LogRecord::Create(logging::Minimal, text));
}

}  // namespace

// The calls of OnConfigChanged under way: a change copies the callbacks and calls them after
// releasing the store's lock, so a removed subscription can still be called.
struct ConfigureReloader::Calls {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    // One entry per call, so a call inside a call of the same thread counts twice.
    std::vector<std::thread::id> callers;
    // The callers that wait in Close for the others.
    std::vector<std::thread::id> stopping;
    // How many Close calls have finished waiting.
    uint64_t passed = 0;

    // False once the object is going.
    bool Enter() {
        std::lock_guard lock(mutex);
        if (closed) return false;
        callers.push_back(std::this_thread::get_id());
        return true;
    }
    void Leave() {
        {
            std::lock_guard lock(mutex);
            callers.erase(std::find(callers.begin(), callers.end(), std::this_thread::get_id()));
        }
        changed.notify_all();
    }
    // Refuses new calls and waits for those of other threads. A call that closes does not
    // wait for calls that close too, each would wait for the other: of those, one goes on at
    // a time, and the others wait for the rest of its call. False when another Close went on
    // meanwhile: its call may have destroyed the object.
    bool Close() {
        std::unique_lock lock(mutex);
        closed = true;
        const auto self = std::this_thread::get_id();
        const bool inCall = std::find(callers.begin(), callers.end(), self) != callers.end();
        if (inCall) {
            stopping.push_back(self);
            changed.notify_all();
        }
        const uint64_t before = passed;
        changed.wait(lock, [&] {
            return std::all_of(callers.begin(), callers.end(), [&](const std::thread::id& id) {
                return id == self || (inCall && std::find(stopping.begin(), stopping.end(), id) !=
                                                    stopping.end());
            });
        });
        if (inCall) stopping.erase(std::find(stopping.begin(), stopping.end(), self));
        return passed++ == before;
    }
};

ConfigureReloader::ConfigureReloader()
    : id_(UUIDToStringWithHyphen(GenerateUUIDMt19937())), calls_(std::make_shared<Calls>()) {}

ConfigureReloader::~ConfigureReloader() {
    try {
        StopReloading();
    } catch (...) {
        // A subscription that cannot be removed would call into a destroyed object.
        std::terminate();
    }
}

void ConfigureReloader::StopReloading() {
    // Calls of other threads end before the subscription is removed: such a call may
    // subscribe again, and the members it writes are read here. Held here, not through the
    // object, which may be gone when Close returns false.
    const auto calls = calls_;
    if (!calls->Close()) return;
    quiet_ = true;
    Unsubscribe();
}

void ConfigureReloader::Subscribe() { AddSubscription(); }

void ConfigureReloader::Subscribe(const std::set<std::wstring>& keys) {
    keys_ = keys;
    AddSubscription();
}

void ConfigureReloader::Update(const std::set<std::wstring>& keys) {
    bool added = false;
    for (const auto& key : keys) added |= keys_.insert(key).second;
    if (added) AddSubscription();
}

void ConfigureReloader::AddSubscription() {
    Config::Instance().AddCallBack(
        id_, keys_, [this, calls = calls_](const std::set<std::wstring>& changed) {
            if (!calls->Enter()) return;
            const auto leave = CreateScopeExitAction([&calls] { calls->Leave(); });
            OnConfigChanged(changed);
        });
    subscribed_ = true;
    if (!quiet_) {
        WriteTrackingLine(L"#### Tracking changes of following configuration parameters:\n",
                          L"#### Tracking changes of all configurations paramteres", keys_);
    }
}

void ConfigureReloader::Unsubscribe() {
    if (!subscribed_) return;
    Config::Instance().DelCallBack(id_);
    subscribed_ = false;
    if (!quiet_) {
        WriteTrackingLine(
            L"#### Turning off tracking changes of following configuration parameters:\n",
            L"#### Turning off tracking changes of all configurations paramteres", keys_);
    }
}

}  // namespace ovra
