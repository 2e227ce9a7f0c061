#include "base/config/config.h"

#include <map>
#include <mutex>
#include <optional>

#include "base/text/destringify.h"

namespace ovra {

class Config::Impl {
public:
    void Set(const std::wstring& key, const std::wstring& value) {
        std::lock_guard lock(mutex_);
        values_[key] = value;
    }

    std::optional<std::wstring> Find(const std::wstring& key) const {
        std::lock_guard lock(mutex_);
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::wstring, std::wstring> values_;
};

Config::Config() : impl_(std::make_unique<Impl>()) {}

Config::~Config() = default;

Config& Config::Instance() {
    static Config* const instance = new Config();
    return *instance;
}

void Config::Set(const std::wstring& key, const std::wstring& value) { impl_->Set(key, value); }

bool Config::GetBool(const std::wstring& key, bool default_value) const {
    const std::optional<std::wstring> text = impl_->Find(key);
    if (!text) return default_value;
    return DeStringify<bool>::FromString(StringView(*text));
}

}  // namespace ovra
