/*
 * Keeps named parameters in an immutable map behind a shared pointer, so a reader copies the
 * pointer under a short lock and then searches without one. Reads by name first note the name with
 * the context's trackers and, once the store is frozen, check it against the allowed names.
 * Changes go through FillConfig, which holds the writers lock while it copies the map, merges the
 * new set and swaps the result in, then reports the update. Text meant for display passes through
 * hiding rules that are replaced as a whole, with a hash from a replaceable provider standing in
 * for secrets.
 */
#include "base/config/config.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/optional/optional.hpp>
#include <exception>

#include "base/config/config_impl.h"
#include "base/config/parameter_expansion.h"
#include "base/config/parameter_set_apply.h"
#include "base/config/secret_masking.h"
#include "base/datetime/date_time_delta.h"
#include "base/log/log_record.h"
#include "base/text/error_log.h"
#include "base/text/scope_guard.h"
#include "base/values/any_value.h"

namespace ovra {

namespace {

constexpr wchar_t kPasswordFiltersParameter[] = L"Управление облаком.Параметризация.СкрытиеПаролей";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return StringView(text).starts_with(prefix);
}

// Set while a report of an undeclared read is being written in this context, so that reads
// made by the logging itself report nothing again.
ContextSpecificPtr<bool> g_reportingUndeclaredRead;

// The default provider, registered when the library is loaded.
Factory::AbstractFactory& ProviderFactoryWithDefault() {
    // Function-local statics make the factory exist before the item registers with it, even when
    // another file's static initialiser calls here first. Anyone who obtains the factory this way
    // finds the default already in it, so their own registration is the newer one and wins.
    static Factory::AbstractFactory factory;
    [[maybe_unused]] static auto* const defaultItem =
        new Factory::TemplateItem<BasicConfigurationProvider, BasicConfigurationProvider>(factory);
    return factory;
}

[[maybe_unused]] Factory::AbstractFactory& g_providerAtLoad = ProviderFactoryWithDefault();

}  // namespace

DateTime UtcNow() { return DateTime(boost::posix_time::microsec_clock::universal_time()); }

// ---------------------------------------------------------------------------------------
// Config::Impl

Config::Impl::Impl(Config& store)
    : owner(store),
      timeOfStart(UtcNow()),
      parameters(std::make_shared<const ParameterMap>()),
      passwordFilters(
          std::make_shared<const std::vector<PasswordFilter>>(detail::DefaultPasswordFilters())) {}

std::shared_ptr<const ParameterMap> Config::Impl::GetParams() const {
    std::lock_guard lock(parametersMutex);
    return parameters;
}

// The name is recorded before the check, so trackers also see undeclared names. The snapshot is
// taken last and returned whatever the check reports.
std::shared_ptr<const ParameterMap> Config::Impl::BeginRead(const std::wstring& name) const {
    RecordTrackers(name);
    CheckAllowedParameter(name);
    return GetParams();
}

void Config::Impl::RecordTrackers(const std::wstring& name) const {
    // Until a tracker is first made no context holds a stack, and the look-up in the
    // context's storage would only find nothing.
    if (!trackerMade.load()) return;
    // get() creates nothing: a context that never made a tracker has no stack here, and its reads
    // go unrecorded.
    if (TrackStack* stack = trackerSlot.get()) stack->Record(name);
}

void Config::Impl::CheckAllowedParameter(const std::wstring& name) const {
    // Every read is allowed until the store is frozen; most reads come before or without.
    if (!frozen.load()) return;
    // These names are never reported, whatever the allowed set holds: "clusters.main" passes by
    // its first nine characters. Each size test equals the length of its prefix, so a new prefix
    // needs its own length beside it.
    if ((name.size() >= 8 && (StartsWith(name, L"__овра__") || StartsWith(name, L"__ovra__"))) ||
        (name.size() >= 20 && StartsWith(name, L"Ядро.База данных.Тег")) ||
        (name.size() >= 9 && StartsWith(name, L"clusters.")))
        return;
    if (bool* reporting = g_reportingUndeclaredRead.get(); reporting && *reporting) return;
    if (IsAllowedParameter(name)) return;
    // The flag must be up before ErrorMsg, because logging may read parameters and come back to
    // this method. The scope action lowers it even if ErrorMsg throws; otherwise this context
    // would report nothing more.
    bool& reporting = g_reportingUndeclaredRead.GetOrCreate();
    reporting = true;
    auto reset = CreateScopeExitAction([&reporting] { reporting = false; });
    ErrorMsg(L"Обнаружена попытка обращения к параметру конфигурации \"" + name +
             L"\", не описанному в метаданных загруженных модулей");
}

// A name passes if it or its direct parent is listed. With "A.B" allowed, "A.B.C" is cut at its
// last dot to "A.B" and passes, while "A.B.C.D" is cut to "A.B.C" and does not.
bool Config::Impl::IsAllowedParameter(const std::wstring& name) const {
    std::lock_guard lock(allowedMutex);
    // A set that was never made allows everything; one that was made but is empty allows nothing.
    if (!allowedParameters || !frozen.load() || allowedParameters->count(name)) return true;
    const std::size_t dot = name.rfind(L'.');
    return dot != std::wstring::npos && allowedParameters->count(name.substr(0, dot)) != 0;
}

void Config::Impl::ReloadPasswordFilters() {
    std::optional<std::vector<PasswordFilter>> parsed;
    const std::wstring parameter = kPasswordFiltersParameter;
    try {
        // The caller already holds the parameters mutex and this read takes it again to copy the
        // snapshot, which is why that mutex is recursive.
        const AnyValue value = owner.Get<AnyValue>(parameter, AnyValue());
        parsed = detail::ParsePasswordFilters(parameter, value);
    } catch (...) {
        // A broken setting must not leave the store without hiding rules.
        parsed.reset();
    }
    // An empty list counts as no setting, so clearing the parameter brings the default rules back.
    if (!parsed || parsed->empty()) parsed = detail::DefaultPasswordFilters();
    // A new list is published instead of editing the old one, so callers still holding the pointer
    // from Filters keep a list that does not change.
    passwordFilters = std::make_shared<const std::vector<PasswordFilter>>(std::move(*parsed));
}

std::shared_ptr<const std::vector<PasswordFilter>> Config::Impl::Filters() const {
    std::lock_guard lock(parametersMutex);
    return passwordFilters;
}

// ---------------------------------------------------------------------------------------
// Config

Config& Config::Instance() {
    static Config* const instance = [] {
        try {
            return new Config();
        } catch (...) {
            // Nothing of the library works without its configuration.
            std::terminate();
        }
    }();
    return *instance;
}

Config::Config() : impl_(std::make_unique<Impl>(*this)) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which config.h only
// declares.
Config::~Config() = default;

std::wstring Config::Get(const std::wstring& name) const {
    // Holding the snapshot keeps the map, and so the iterator, valid if another thread swaps in a
    // new one meanwhile.
    const auto snapshot = impl_->BeginRead(name);
    const auto it = snapshot->find(name);
    return it == snapshot->end() ? std::wstring() : it->second->AsText();
}

std::wstring Config::Get(StringView name) const { return Get(name.to_string()); }

std::wstring Config::Get(const wchar_t* name) const { return Get(std::wstring(name)); }

std::wstring Config::Get(const std::wstring& name, const wchar_t* default_value) const {
    return Get<std::wstring>(name, std::wstring(default_value ? default_value : L""));
}

bool Config::GetBool(const std::wstring& name, bool default_value) const {
    return Get<bool>(name, default_value);
}

std::wstring Config::GetOrThrow(const std::wstring& name) const {
    return GetOrThrow<std::wstring>(name);
}

Value<std::wstring> Config::GetStringValue(const std::wstring& name) const {
    return GetValue<std::wstring>(name, std::wstring());
}

bool Config::IsSet(const std::wstring& name) const { return impl_->GetParams()->count(name) != 0; }

bool Config::IsEmpty() const { return impl_->GetParams()->empty(); }

uint64_t Config::GetRevision() const { return impl_->revision.load(); }

DateTime Config::TimeOfStart() const {
    std::lock_guard lock(impl_->parametersMutex);
    return impl_->timeOfStart;
}

void Config::InitTimeOfStart() {
    const DateTime now = UtcNow();
    std::lock_guard lock(impl_->parametersMutex);
    impl_->timeOfStart = now;
}

DateTimeDelta Config::TimeOfAlive() const { return UtcNow() - TimeOfStart(); }

DateTime Config::LastLoad() const {
    std::lock_guard lock(impl_->parametersMutex);
    return impl_->lastLoad;
}

void Config::Visit(const ConfigVisitor& visitor) const {
    const auto snapshot = impl_->GetParams();
    // No lock is held while the visitor runs, so it may itself read or set parameters; changes
    // made meanwhile do not show up in this visit.
    VisitParameters(*snapshot, visitor);
}

bool Config::Set(const std::wstring& name, const std::wstring& value) {
    ParameterSet set{{name, {value, CloudUntyped}}};
    return FillConfig(set, true);
}

// Does not wait for the writers lock, so a change already past its second frozen test in
// FillConfig still completes.
void Config::Freeze() { impl_->frozen.exchange(true); }

bool Config::IsFreeze() const { return impl_->frozen.load(); }

void Config::SetAllowedParameters(const std::set<std::wstring>& names) {
    std::lock_guard lock(impl_->allowedMutex);
    impl_->allowedParameters = names;
}

void Config::AddToAllowedParameters(const std::wstring& name) {
    std::lock_guard lock(impl_->allowedMutex);
    // The first name added creates the set and so turns the check on: from then on a frozen store
    // reports every other undeclared name.
    if (!impl_->allowedParameters) impl_->allowedParameters.emplace();
    impl_->allowedParameters->insert(name);
}

std::shared_ptr<const std::vector<PasswordFilter>> Config::PasswordFilters() const {
    return impl_->Filters();
}

std::wstring Config::MakeSafetyValue(StringView name, StringView value, CloudConfigType type) {
    return MakeSafetyConfigValueImpl(name, value, type, StringView());
}

void Config::AddCallBack(const std::wstring& name, const std::set<std::wstring>& keys,
                         const ConfigChangeCallback& function) {
    if (!function) return;
    // Replacing a name installs a new entry and leaves the old one untouched, so code still
    // holding the old shared pointer can finish with its keys and function.
    auto entry = std::make_shared<ConfigCallbackEntry>(ConfigCallbackEntry{keys, function});
    std::lock_guard lock(impl_->callbacksMutex);
    impl_->callbacks[name] = std::move(entry);
}

void Config::DelCallBack(const std::wstring& name) {
    std::lock_guard lock(impl_->callbacksMutex);
    impl_->callbacks.erase(name);
}

std::unique_ptr<Tracker> Config::AddTracker() const {
    // Raised before the tracker exists, so that no read made during its life skips the stack
    // look-up.
    impl_->trackerMade.store(true);
    // The tracker points into this store's own slot, so it must not outlive the store.
    return std::make_unique<Tracker>(&impl_->trackerSlot.GetOrCreate());
}

// ---------------------------------------------------------------------------------------
// Free functions

bool FillConfig(ParameterSet& set, bool replace) {
    Config::Impl& impl = *Config::Instance().GetImpl();
    if (impl.frozen.load()) return false;
    ConfigUpdate update;
    {
        auto writing = impl.LockWriters();
        // Tested again because the store may have been frozen while this thread waited for the
        // lock.
        if (impl.frozen.load()) return false;
        // The copy has to be made under the writers lock. Two writers starting from the same
        // snapshot would each swap in a map without the other's change.
        std::shared_ptr<ParameterMap> copy = CopyCurrentParameters(impl);
        ExpandSections(set);
        ValidateParams(set);
        update = ApplyParameterSet(set, std::move(copy), replace);
    }
    // Runs after the lock is released, so slow reporting does not hold up other writers. Another
    // change may therefore already be in place by the time this one is reported.
    ReportConfigUpdate(update);
    // True means the set was processed, even if no value ended up different.
    return true;
}

std::wstring MakeSafetyConfigValueImpl(StringView name, StringView value, CloudConfigType type,
                                       StringView extra) {
    const auto filters = Config::Instance().GetImpl()->Filters();
    // The extra text reaches only the provider's hash; the rules never see it. With the default
    // provider the hash is empty, so matches show as "***".
    std::wstring hash = GetConfigurationProvider().GetPasswordHash(value, extra);
    if (hash.empty()) hash = L"***";
    return detail::ApplyPasswordFilters(*filters, name, value, type, hash);
}

void LogConfigParams() {
    auto line = [](const std::wstring& text) {
        log::Submit(log::LogRecord::Create(logging::Minimal, text));
    };
    line(L"------------------------------Configuration------------------------------");
    Config::Instance().Visit(
        [](const std::wstring& name, const std::wstring& value, CloudConfigType type) {
            // Tested for each parameter to avoid the cost of hiding and joining text that would
            // not be logged.
            if (!log::LogRecord::CheckLevel(logging::Minimal)) return;
            log::Submit(log::LogRecord::Create(logging::Minimal,
                                               name + L" = " + HideSecrets(name, value, type)));
        });
    line(L"-------------------------------------------------------------------------");
}

Factory::AbstractFactory& GetConfigurationLoaderFactory() { return ProviderFactoryWithDefault(); }

BasicConfigurationProvider& GetConfigurationProvider() {
    auto* provider =
        Factory::CurrentObject<BasicConfigurationProvider>(GetConfigurationLoaderFactory());
    // The dereference below relies on ThrowInternalError not returning.
    if (!provider)
        detail::ThrowInternalError(
            L"[cfg monitor] ### Cannot get instance of configuration loader factory");
    return *provider;
}

}  // namespace ovra
