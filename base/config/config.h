// The process-wide configuration store: parameters named by dotted paths, each with a value
// text, a declared kind (ovra::CloudConfigType) and a typed value read from the text.
//
//   ovra::Config& config = ovra::Config::Instance();
//   config.Set(L"Ядро.Логирование.Уровень", L"расширенный");
//   std::wstring level = config.Get(L"Ядро.Логирование.Уровень");
//   int days = config.Get<int>(L"Ядро.Логирование.ХранениеФайловыхЛогов", 5);
//   ovra::Value<bool> async = config.GetValue<bool>(L"Ядро.Логирование.АсинхроннаяЗапись", false);
//
// Reads take one consistent snapshot of all parameters; changes copy the snapshot, change
// the copy and swap it in, one change at a time, so no update is lost. Every read records
// its name with the calling context's trackers and, while the store is frozen with a set of
// allowed parameters, reports reads of undeclared names (the read still answers).
//
// Typed reads exist for bool, int, long, double, ovra::Time, ovra::Date, ovra::DateTime,
// ovra::HashTable, ovra::AnyValue, ovra::OptArray<std::wstring>, ovra::OptArray<long>,
// ovra::ClusterEndpoint (read under "clusters." + name) and std::wstring. A value that does
// not convert gives the default with the warning " Запрашиваемый тип параметра(<name>) не
// соответствует исходному(<value, secrets hidden>), возвращено значение по умолчанию ".
// Safe to use from any thread.
#pragma once

#include <boost/optional/optional_fwd.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/config/cloud_config_type.h"
#include "base/config/config_value.h"
#include "base/http/factory.h"
#include "base/text/string_view.h"

namespace ovra {

class DateTime;
class DateTimeDelta;
class PasswordFilter;
class Tracker;

using ConfigChangeCallback = std::function<void(const std::set<std::wstring>& changed)>;
using ConfigVisitor =
    std::function<void(const std::wstring& name, const std::wstring& value, CloudConfigType type)>;

class Config {
public:
    class Impl;
    using ChangeCallback = ConfigChangeCallback;

    // Created on first use and never freed, so it can be read during process exit.
    static Config& Instance();

    // An independent store, empty. Set and FillConfig always change the process-wide store.
    Config();
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    Impl* GetImpl() const { return impl_.get(); }

    // The parameter's text (the typed value when it is text, else the raw text), or the
    // empty text when it is not set. The form with a default answers the default then.
    std::wstring Get(const std::wstring& name) const;
    std::wstring Get(StringView name) const;
    std::wstring Get(const wchar_t* name) const;
    std::wstring Get(const std::wstring& name, const wchar_t* default_value) const;

    // Typed reads. Get: the value, or the default when the parameter is absent or does not
    // convert. TryGet: empty then. GetOrThrow: the internal error "Не задан параметр
    // \"<name>\"" or "Параметр \"<name>\" не соответствует запрашиваемому типу данных"
    // (logged, ovra::Exception code -1). The int forms raise "Значение <v> параметра
    // \"<name>\" выходит за пределы допустимых значений!" for a value beyond 32 bits, never
    // replacing it by the default. An ovra::Exception while converting becomes "Ошибка при
    // чтении параметра \"<name>\": <message>" (not for GetOrThrow, where it passes).
    template <class T>
    T Get(const std::wstring& name, T default_value) const;
    bool GetBool(const std::wstring& name, bool default_value) const;
    template <class T>
    boost::optional<T> TryGet(const std::wstring& name) const;
    template <class T>
    T GetOrThrow(const std::wstring& name) const;
    std::wstring GetOrThrow(const std::wstring& name) const;

    // A handle that follows the parameter in the process-wide store, with the default for
    // an absent or unconvertible value (the default-constructed T for GetValueOrThrow, which
    // fails as GetOrThrow when the parameter is absent or does not convert now).
    template <class T>
    Value<T> GetValue(const std::wstring& name, T default_value) const;
    template <class T>
    Value<T> GetValueOrThrow(const std::wstring& name) const;
    Value<std::wstring> GetStringValue(const std::wstring& name) const;

    // State queries: no tracker records, no allowed-parameter check.
    bool IsSet(const std::wstring& name) const;
    bool IsEmpty() const;
    // Raised by one each time an applied change alters at least one parameter.
    uint64_t GetRevision() const;
    // The UTC clock when the store was made (or InitTimeOfStart last ran), and the time since.
    DateTime TimeOfStart() const;
    void InitTimeOfStart();
    DateTimeDelta TimeOfAlive() const;
    // "__овра__актуальность_конфигурации" at the last applied change; not-a-date-time before.
    DateTime LastLoad() const;
    // Calls the function for every parameter of one snapshot, in name order, with its text
    // (unhidden) and kind. An exception of the function ends the visit and propagates.
    void Visit(const ConfigVisitor& visitor) const;

    // Applies {name: (value, 666)} to the process-wide store (FillConfig with replace); false
    // when that store is frozen. Throws what FillConfig throws.
    bool Set(const std::wstring& name, const std::wstring& value);
    void Freeze();
    bool IsFreeze() const;
    // The allowed set, once made, is replaced or extended, never removed.
    void SetAllowedParameters(const std::set<std::wstring>& names);
    void AddToAllowedParameters(const std::wstring& name);

    // The current hiding rules; the list is replaced as a whole at every applied change.
    std::shared_ptr<const std::vector<PasswordFilter>> PasswordFilters() const;
    // MakeSafetyConfigValueImpl with an empty extra text.
    static std::wstring MakeSafetyValue(StringView name, StringView value, CloudConfigType type);

    // Change callbacks (see configure_reloader.h for the reloader built on them). A callback
    // gets the changed names among its keys (all changed names when it has none); callbacks
    // run in the order of their names on the thread that applied the change, after the
    // change is in place; one that throws is logged and the next one runs. An empty function
    // registers nothing; a name already registered is replaced.
    void AddCallBack(const std::wstring& name, const std::set<std::wstring>& keys,
                     const ConfigChangeCallback& function);
    void DelCallBack(const std::wstring& name);

    // A tracker that records the names read in the calling context while it lives.
    std::unique_ptr<Tracker> AddTracker() const;

private:
    std::unique_ptr<Impl> impl_;
};

// Applies the set to the process-wide store: expansion and validation (parameter_expansion.h),
// then the merge (replace false keeps existing values) and the swap. False when the store
// is frozen. Validation errors and a merge that stopped part-way throw ovra::Exception; the
// store is unchanged then. Values that do not fit their kind are logged and left out.
bool FillConfig(ParameterSet& set, bool replace);

// The value as it may be shown, by the hiding rules of the process-wide store: each
// applicable rule replaces the matches of its pattern by the provider's hash of the value
// (or "***"), keeping the first and third group of a three-group match.
std::wstring MakeSafetyConfigValueImpl(StringView name, StringView value, CloudConfigType type,
                                       StringView extra);

// Writes every parameter of the process-wide store at level 1, secrets hidden, between two
// dash lines.
void LogConfigParams();

// The provider that programs may replace: loading hooks and the hash that hides passwords.
// The library registers the default one, whose hooks do nothing and whose hash is empty.
class BasicConfigurationProvider {
public:
    virtual ~BasicConfigurationProvider() = default;
    virtual void LoadConfig() {}
    virtual void AfterModulesLoadConfig() {}
    // Sets `changed` to false and returns true.
    virtual bool ReloadConfig(bool& changed) {
        changed = false;
        return true;
    }
    virtual std::wstring GetPasswordHash(const StringView& value, const StringView& extra) {
        (void)value;
        (void)extra;
        return std::wstring();
    }
};

Factory::AbstractFactory& GetConfigurationLoaderFactory();
// The provider of the newest registration. Without one: the internal error "[cfg monitor]
// ### Cannot get instance of configuration loader factory".
BasicConfigurationProvider& GetConfigurationProvider();

}  // namespace ovra
