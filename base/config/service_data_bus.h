// The service data bus: typed values kept per execution context under text keys, for data
// that travels with a call rather than with the process (the call session reads its rights
// from keys beginning "ovra3.rights.session").
//
//   auto& bus = ovra::ServiceDataBus<ovra::BL, true>::Instance();
//   bus.Set(L"ovra3.rights.session.admin", true);
//   const bool* admin = bus.Find<bool>(L"ovra3.rights.session.admin");
//
// A bus belongs to one context and takes no lock.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "base/text/context_specific_storage.h"
#include "base/text/error_log.h"
#include "base/text/regexp.h"

namespace ovra {

// The tag of the one bus type of the system.
struct BL {};

template <class Tag, bool PerContext>
class ServiceDataBus {
public:
    ServiceDataBus() { entries_.max_load_factor(1.0f); }
    ServiceDataBus(const ServiceDataBus&) = delete;
    ServiceDataBus& operator=(const ServiceDataBus&) = delete;

    // The calling context's bus, made empty on first use in the context.
    static ServiceDataBus& Instance() { return mInstance.GetOrCreate(); }

    // Stores the value under the key, replacing what was there.
    template <class T>
    void Set(const std::wstring& key, T value) {
        entries_[key] = Entry{&typeid(T), std::make_unique<Holder<T>>(std::move(value))};
    }

    // The value under the key, or null when there is none. A value of another type raises
    // the internal error "Ошибка приведения типов!".
    template <class T>
    const T* Find(const std::wstring& key) const {
        const auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        if (*it->second.type != typeid(T)) detail::ThrowInternalError(L"Ошибка приведения типов!");
        return &static_cast<const Holder<T>*>(it->second.holder.get())->value;
    }

    void Erase(const std::wstring& key) { entries_.erase(key); }
    // Removes every entry whose whole key the pattern matches.
    void Erase(const RegExp& pattern) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (pattern.Matches(it->first)) {
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder : HolderBase {
        explicit Holder(T v) : value(std::move(v)) {}
        T value;
    };
    struct Entry {
        const std::type_info* type;
        std::unique_ptr<HolderBase> holder;
    };

    static ContextSpecificPtr<ServiceDataBus> mInstance;
    std::unordered_map<std::wstring, Entry> entries_{1};
};

template <class Tag, bool PerContext>
ContextSpecificPtr<ServiceDataBus<Tag, PerContext>> ServiceDataBus<Tag, PerContext>::mInstance;

}  // namespace ovra
