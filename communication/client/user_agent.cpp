/*
 * Keeps the text in one object, built at the first call that needs it, and recomputes it from the
 * configuration. Each rebuild records the keys it reads, subscribes to exactly those and stores
 * the result; observers hear of it only if the text differs. Fixing a text drops the subscription
 * first, which ends the rebuilding. One mutex guards both the text and the observer list, and
 * observers may read the text again because it is free while they run.
 */
#include "communication/client/user_agent.h"

#include <boost/thread/shared_mutex.hpp>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "base/config/config.h"
#include "base/config/configure_reloader.h"
#include "base/config/tracker.h"

namespace ovra::communication {
namespace {

constexpr wchar_t kUserAgentKey[] = L"Ядро.Сервер приложений.UserAgent";
constexpr wchar_t kVersionKey[] = L"ВерсияПродукта.НомерВерсии";
constexpr wchar_t kBuildKey[] = L"ВерсияПродукта.НомерСборки";
constexpr wchar_t kDateKey[] = L"ВерсияПродукта.ДатаСборки";
constexpr wchar_t kPrefix[] = L"OVRA++";

class UserAgent : public ConfigureReloader {
public:
    // Builds the first text and makes the first subscription; the set of changed keys is ignored,
    // so an empty one will do.
    UserAgent() { OnConfigChanged({}); }
    // A change delivered on another thread at exit ends before the members go.
    ~UserAgent() override { StopReloading(); }

    std::wstring Get() {
        std::shared_lock lock(mutex_);
        return text_;
    }

    void Fix(const std::wstring& text) {
        // The copy comes first, so that if it throws the subscription still stands.
        std::wstring copy = text;
        Unsubscribe();
        Store(std::move(copy));
    }

    void AddObserver(std::function<void()> observer) {
        std::unique_lock lock(mutex_);
        observers_.push_back(std::move(observer));
    }

    // Any change of a followed key rebuilds the whole text.
    void OnConfigChanged(const std::set<std::wstring>&) override {
        Unsubscribe();
        const Config& config = Config::Instance();
        // The tracker must exist before the first read, or that key would not be followed. A
        // configured text leaves the version keys unread and so unfollowed.
        std::unique_ptr<Tracker> tracker = config.AddTracker();
        std::wstring text = config.Get<std::wstring>(kUserAgentKey, std::wstring());
        if (text.empty()) text = Compose(config);
        Subscribe(tracker->Get());
        tracker.reset();
        Store(std::move(text));
    }

private:
    static std::wstring Compose(const Config& config) {
        std::wstring text = std::wstring(kPrefix) + L"Platform/";
        const std::wstring version = config.Get<std::wstring>(kVersionKey, std::wstring());
        if (!version.empty()) {
            text += version;
            const std::wstring build = config.Get<std::wstring>(kBuildKey, std::wstring());
            const std::wstring date = config.Get<std::wstring>(kDateKey, std::wstring());
            // Version 22.1, build 777 and date 2026-01-02 give "22.1-777-2026-01-02". A build
            // equal to the version is left out, while an empty one differs from it and still adds
            // its dash: "22.1-".
            if (build != version) text += L"-" + build;
            if (!date.empty()) text += L"-" + date;
        }
        return text + L" (x86_64 Linux)";
    }

    void Store(std::wstring text) {
        std::vector<std::function<void()>*> observers;
        {
            std::unique_lock lock(mutex_);
            if (text == text_) return;
            text_ = std::move(text);
            for (auto& observer : observers_) observers.push_back(&observer);
        }
        // Each call has its own try block, so one failing observer does not keep the later ones
        // from being told.
        for (auto* observer : observers) {
            try {
                (*observer)();
            } catch (...) {
                // An observer cannot undo or stop a change.
            }
        }
    }

    boost::shared_mutex mutex_;
    std::wstring text_ = kPrefix;
    // A list keeps the addresses handed to a running notification valid.
    std::list<std::function<void()>> observers_;
};

UserAgent& Instance() {
    static UserAgent agent;
    return agent;
}

}  // namespace

std::wstring GetDefaultUserAgent() { return Instance().Get(); }

void SetDefaultUserAgent(const std::wstring& userAgent) { Instance().Fix(userAgent); }

void OnDefaultUserAgentChanged(std::function<void()> observer) {
    Instance().AddObserver(std::move(observer));
}

bool IsPlatformUserAgent(StringView userAgent) {
    // The array size counts the terminating null, hence 7 - 1 = 6 characters. The length check
    // below keeps the view inside the given text.
    const std::size_t length = sizeof(kPrefix) / sizeof(wchar_t) - 1;
    if (userAgent.size() < length) return false;
    return std::wstring_view(userAgent.data(), length) == kPrefix;
}

}  // namespace ovra::communication
