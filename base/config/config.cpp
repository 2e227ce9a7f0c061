#include "base/config/config.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/text/destringify.h"
#include "base/text/error_log.h"

namespace ovra {

class Config::Impl {
public:
    // Whether the value changed.
    bool Set(const std::wstring& key, const std::wstring& value) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = values_.try_emplace(key, value);
        if (inserted) return true;
        if (it->second == value) return false;
        it->second = value;
        return true;
    }

    std::optional<std::wstring> Find(const std::wstring& key) const {
        std::lock_guard lock(mutex_);
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

    void AddCallBack(const std::wstring& name, const std::set<std::wstring>& keys,
                     const ChangeCallback& function) {
        if (!function) return;
        std::lock_guard lock(callbacksMutex_);
        callbacks_[name] = Callback{keys, function};
    }

    void DelCallBack(const std::wstring& name) {
        std::lock_guard lock(callbacksMutex_);
        callbacks_.erase(name);
    }

    // Runs the interested callbacks outside the lock, so that they may read and subscribe.
    void RunCallbacks(const std::set<std::wstring>& changed) {
        std::vector<std::pair<ChangeCallback, std::set<std::wstring>>> calls;
        {
            std::lock_guard lock(callbacksMutex_);
            for (const auto& [name, callback] : callbacks_) {
                if (callback.keys.empty()) {
                    calls.emplace_back(callback.function, changed);
                    continue;
                }
                std::set<std::wstring> interesting;
                for (const auto& key : changed)
                    if (callback.keys.count(key)) interesting.insert(key);
                if (!interesting.empty()) calls.emplace_back(callback.function, interesting);
            }
        }
        for (const auto& [function, names] : calls) {
            try {
                function(names);
            } catch (...) {
                ErrorMsg(L"Произошла ошибка во время применения параметров конфигурации");
            }
        }
    }

private:
    struct Callback {
        std::set<std::wstring> keys;
        ChangeCallback function;
    };

    mutable std::mutex mutex_;
    std::map<std::wstring, std::wstring> values_;
    std::recursive_mutex callbacksMutex_;
    std::map<std::wstring, Callback> callbacks_;
};

Config::Config() : impl_(std::make_unique<Impl>()) {}

Config::~Config() = default;

Config& Config::Instance() {
    static Config* const instance = new Config();
    return *instance;
}

void Config::Set(const std::wstring& key, const std::wstring& value) {
    if (impl_->Set(key, value)) impl_->RunCallbacks({key});
}

std::wstring Config::Get(const std::wstring& key, const std::wstring& default_value) const {
    std::optional<std::wstring> text = impl_->Find(key);
    return text ? std::move(*text) : default_value;
}

bool Config::GetBool(const std::wstring& key, bool default_value) const {
    const std::optional<std::wstring> text = impl_->Find(key);
    if (!text) return default_value;
    return DeStringify<bool>::FromString(StringView(*text));
}

void Config::AddCallBack(const std::wstring& name, const std::set<std::wstring>& keys,
                         const ChangeCallback& function) {
    impl_->AddCallBack(name, keys, function);
}

void Config::DelCallBack(const std::wstring& name) { impl_->DelCallBack(name); }

}  // namespace ovra
