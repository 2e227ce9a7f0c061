// The typed reads of the store and the ovra::Value<T> handles.
#include <boost/optional/optional.hpp>
#include <climits>
#include <forward_list>
#include <shared_mutex>
#include <type_traits>

#include "base/config/config.h"
#include "base/config/config_impl.h"
#include "base/config/secret_masking.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/scope_guard.h"

namespace ovra {

namespace {

// Set while a mismatch warning is written in this context, so that a mismatch met by the
// logging itself writes nothing more.
ContextSpecificPtr<bool> g_writingMismatchWarning;

// The stored kind that serves a read of T: int is read as long and narrowed.
template <class T>
using Stored = std::conditional_t<std::is_same_v<T, int>, long, T>;

// The snapshot's key of a read: the name itself (not copied) but for cluster descriptions.
template <class T>
decltype(auto) LookupKey(const std::wstring& name) {
    // A read of "db" looks up "clusters.db", so the messages of TryGetTyped and GetTypedOrThrow
    // show the prefixed key, while BeginRead still gets the caller's name.
    if constexpr (std::is_same_v<T, ClusterEndpoint>) {
        return BuildClusterEndpointParameterName(StringView(name));
    } else {
        // decltype(auto) keeps the reference, where a plain auto return would copy the text; the
        // result lives only as long as the caller's name.
        return (name);
    }
}

int Narrow(long value, const std::wstring& name) {
    // The check comes before the cast, which would otherwise change the value silently: with a
    // 64-bit long, 3000000000 raises the error and 2147483647 passes.
    if (value < INT_MIN || value > INT_MAX)
        detail::RaiseParameterOutOfRange(
            L"Значение %1% параметра \"%2%\" выходит за пределы допустимых значений!", value, name);
    return static_cast<int>(value);
}

template <class T>
T FromStored(Stored<T> value, const std::wstring& name) {
    if constexpr (std::is_same_v<T, int>) {
        return Narrow(value, name);
    } else {
        (void)name;
        return value;
    }
}

void WarnMismatch(const std::wstring& key, const ConfigParameter& parameter) {
    bool& writing = g_writingMismatchWarning.GetOrCreate();
    if (writing) return;
    writing = true;
    // Clears the flag on an exception from the logging too; left set, it would mute all later
    // mismatches of this context.
    auto reset = CreateScopeExitAction([&writing] { writing = false; });
    // The key and the kind go along with the text because either can mark a secret: the name
    // "db.Пароль" hides an untyped value, and the kind CloudPasswordMap hides the passwords inside
    // a table.
    WarningMsg(L" Запрашиваемый тип параметра(" + key + L") не соответствует исходному(" +
               HideSecrets(key, parameter.AsText(), parameter.type) +
               L"), возвращено значение по умолчанию ");
}

// The state of one handle: every value it has delivered, the current one, and what a
// re-read needs.
template <class T>
class Option {
public:
    Option(T initial, std::wstring name, uint64_t revision, T fallback)
        : default_(std::move(fallback)), name_(std::move(name)), revision_(revision) {
        values_.push_front(std::move(initial));
        current_ = &values_.front();
    }
    // Takes over the current value only, not the older entries, and points current_ into its own
    // list, so references from the source handle say nothing about the copy's life.
    Option(const Option& other)
        : default_(other.default_), name_(other.name_), revision_(other.revision_.load()) {
        std::shared_lock lock(other.lock_);
        values_.push_front(*other.current_);
        current_ = &values_.front();
    }
    Option& operator=(const Option&) = delete;

    const T& Get() const {
        const uint64_t now = Config::Instance().GetRevision();
        if (now != revision_.load()) {
            // Stored before the read: if the read throws, the next call finds the revision
            // unchanged and returns the previous value instead of throwing again. A change made
            // during the read has a newer revision and is picked up by the next call.
            revision_.store(now);
            // Reads the process-wide store, whichever Config made the handle. It runs before lock_
            // is taken, because the read may log a mismatch and a log sink may read this same
            // handle.
            T fresh = Config::Instance().Get<T>(name_, default_);
            std::unique_lock lock(lock_);
            // Reusing an equal entry bounds the list by the number of distinct values: 20, 7, 20
            // leaves two entries, and the first becomes current again. A value that is not equal
            // to itself, such as NaN, adds an entry at each re-read.
            for (const T& seen : values_) {
                if (seen == fresh) {
                    current_ = &seen;
                    return seen;
                }
            }
            values_.push_front(std::move(fresh));
            current_ = &values_.front();
            return *current_;
        }
        std::shared_lock lock(lock_);
        return *current_;
    }

private:
    mutable std::shared_mutex lock_;
    // Entries are neither removed nor changed while the handle lives, and a push to the front does
    // not move the others. References handed out by Get outlive the lock because of this; a vector
    // would break them when it grows.
    mutable std::forward_list<T> values_;
    mutable const T* current_ = nullptr;
    const T default_;
    const std::wstring name_;
    mutable std::atomic<uint64_t> revision_;
};

}  // namespace

template <class T>
template <class O>
class Value<T>::ValueImpl : public Value<T>::IValue {
public:
    // Option declares a copy constructor and so has no move constructor: std::move copies here,
    // which sets current_ to the new list rather than to the old one.
    explicit ValueImpl(O option) : option_(std::move(option)) {}
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<ValueImpl>(option_); }
    const T& Get() const override { return option_.Get(); }

private:
    O option_;
};

// ---------------------------------------------------------------------------------------
// The typed lookups.

template <class T>
std::optional<T> Config::Impl::TryGetTyped(const ParameterMap& snapshot,
                                           const std::wstring& key) const {
    const auto it = snapshot.find(key);
    if (it == snapshot.end()) return std::nullopt;
    const ConfigParameter& parameter = *it->second;
    try {
        std::optional<T> value = detail::ParameterValueAs<T>(parameter);
        // Empty means absent or not convertible; only the second case warns, so callers cannot
        // tell them apart from the result.
        if (!value) WarnMismatch(key, parameter);
        return value;
    } catch (const Exception& e) {
        // A conversion that throws is an error even for reads that have a default; it is thrown
        // again with the key in front.
        detail::ThrowInternalErrorFormat(L"Ошибка при чтении параметра \"%1%\": %2%", key,
                                         e.ErrorMessage());
    }
}

template <class T>
T Config::Impl::GetTypedOrThrow(const ParameterMap& snapshot, const std::wstring& key) const {
    const auto it = snapshot.find(key);
    if (it == snapshot.end()) detail::ThrowInternalErrorFormat(L"Не задан параметр \"%1%\"", key);
    // No try here: an error thrown by the conversion reaches the caller unchanged, without the key
    // that TryGetTyped adds.
    std::optional<T> value = detail::ParameterValueAs<T>(*it->second);
    if (!value)
        detail::ThrowInternalErrorFormat(
            L"Параметр \"%1%\" не соответствует запрашиваемому типу данных", key);
    return std::move(*value);
}

// ---------------------------------------------------------------------------------------
// The five typed reads.

template <class T>
T Config::Get(const std::wstring& name, T default_value) const {
    // The snapshot stays in a local variable so that the map and its parameters last until the
    // value has been taken from them.
    const auto snapshot = impl_->BeginRead(name);
    std::optional<Stored<T>> found = impl_->TryGetTyped<Stored<T>>(*snapshot, LookupKey<T>(name));
    if (!found) return default_value;
    // Narrowing comes after the default has been ruled out, so an int read of 3000000000 throws
    // instead of giving default_value.
    return FromStored<T>(std::move(*found), name);
}

template <class T>
boost::optional<T> Config::TryGet(const std::wstring& name) const {
    const auto snapshot = impl_->BeginRead(name);
    std::optional<Stored<T>> found = impl_->TryGetTyped<Stored<T>>(*snapshot, LookupKey<T>(name));
    if (!found) return boost::none;
    return FromStored<T>(std::move(*found), name);
}

template <class T>
T Config::GetOrThrow(const std::wstring& name) const {
    const auto snapshot = impl_->BeginRead(name);
    return FromStored<T>(impl_->GetTypedOrThrow<Stored<T>>(*snapshot, LookupKey<T>(name)), name);
}

template <class T>
Value<T> Config::GetValue(const std::wstring& name, T default_value) const {
    // default_value is copied here and moved into the handle below, which needs it for later
    // re-reads. An int range error already surfaces here, before a handle exists.
    T initial = Get<T>(name, default_value);
    const uint64_t revision = GetRevision();
    return Value<T>(std::make_unique<typename Value<T>::template ValueImpl<Option<T>>>(
        Option<T>(std::move(initial), name, revision, std::move(default_value))));
}

template <class T>
Value<T> Config::GetValueOrThrow(const std::wstring& name) const {
    T initial = GetOrThrow<T>(name);
    const uint64_t revision = GetRevision();
    // The fallback is T(): only the making of the handle throws for an absent parameter, and a
    // later re-read that finds it gone yields the empty value.
    return Value<T>(std::make_unique<typename Value<T>::template ValueImpl<Option<T>>>(
        Option<T>(std::move(initial), name, revision, T())));
}

// The member templates are defined in this source file, so other sources can link only to the
// types instantiated below. A new value type needs its own line here.
#define OVRA_CONFIG_TYPED_READS(T)                                            \
    template T Config::Get<T>(const std::wstring&, T) const;                  \
    template boost::optional<T> Config::TryGet<T>(const std::wstring&) const; \
    template T Config::GetOrThrow<T>(const std::wstring&) const;              \
    template Value<T> Config::GetValue<T>(const std::wstring&, T) const;      \
    template Value<T> Config::GetValueOrThrow<T>(const std::wstring&) const;

OVRA_CONFIG_TYPED_READS(bool)
OVRA_CONFIG_TYPED_READS(int)
OVRA_CONFIG_TYPED_READS(long)
OVRA_CONFIG_TYPED_READS(double)
OVRA_CONFIG_TYPED_READS(Time)
OVRA_CONFIG_TYPED_READS(Date)
OVRA_CONFIG_TYPED_READS(DateTime)
OVRA_CONFIG_TYPED_READS(HashTable)
OVRA_CONFIG_TYPED_READS(AnyValue)
OVRA_CONFIG_TYPED_READS(OptArray<std::wstring>)
OVRA_CONFIG_TYPED_READS(OptArray<long>)
OVRA_CONFIG_TYPED_READS(ClusterEndpoint)
OVRA_CONFIG_TYPED_READS(std::wstring)

#undef OVRA_CONFIG_TYPED_READS

}  // namespace ovra
