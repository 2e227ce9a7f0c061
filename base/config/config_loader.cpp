#include "base/config/config_loader.h"

#include <vector>

#include "base/config/config.h"
#include "base/config/ini_parser.h"
#include "base/config/parameter_expansion.h"
#include "base/config/parameter_set_apply.h"
#include "base/files/directories.h"
#include "base/files/file_status.h"
#include "base/files/path_helpers.h"
#include "base/log/log_record.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/values/hash_table.h"

namespace ovra {

namespace {

constexpr wchar_t kModules[] = L"Модули";
constexpr wchar_t kBaseModules[] = L"Базовая конфигурация.Модули";
constexpr wchar_t kBaseSection[] = L"Базовая конфигурация";
constexpr wchar_t kReceived[] = L"__овра__время_получения_конфигурации";
constexpr wchar_t kDesync[] = L"__овра__рассинхронизация";

std::wstring BaseFolder(const std::wstring& folder) {
    if (filesystem::IsFullPath(folder)) return folder;
    return filesystem::FullPath(filesystem::ToPath(filesystem::WorkingDir()));
}

std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
    return filesystem::PathStr(filesystem::ToPath(folder) / filesystem::ToPath(name));
}

std::wstring ModulesFolder(const std::wstring& value, const std::wstring& base) {
    if (StringView(value).starts_with(L"lib:") || filesystem::IsFullPath(value)) return value;
    return Joined(base, value);
}

// Every key of every named section with its parameter name and value, the modules rule
// applied; `put` gets (name, value) and also the bare key name for the base section.
template <class Put, class OnError>
void ForEachFileParameter(IniParser& file, const std::wstring& base, Put&& put, OnError&& onError) {
    std::vector<std::wstring> sections;
    file.SectionsList(sections);
    for (const std::wstring& section : sections) {
        std::vector<std::wstring> keys;
        file.SectionValuesList(section, keys);
        for (const std::wstring& key : keys) {
            try {
                const std::wstring name = Format(L"%1%.%2%", section, key);
                std::wstring value = file.ValueString(name);
                if (key == kModules) value = ModulesFolder(value, base);
                if (section == kBaseSection) put(key, value);
                put(name, value);
            } catch (const Exception&) {
                onError();
            }
        }
    }
}

ParameterSet ToParameterSet(const ParameterMap& map) {
    ParameterSet set;
    VisitParameters(map, [&](const std::wstring& name, const std::wstring& text,
                             CloudConfigType type) { set.emplace(name, std::tuple(text, type)); });
    return set;
}

std::wstring TextOf(const ParameterMap& map, const wchar_t* name) {
    const auto it = map.find(name);
    return it == map.end() ? std::wstring() : it->second->AsText();
}

// A service value that does not read as its kind is still kept, as run-time text.
void PutServiceValue(ParameterMap& map, const wchar_t* name, const std::wstring& text,
                     CloudConfigType type) {
    try {
        SetParameterInMap(map, name, text, type, true);
    } catch (const Exception&) {
        SetParameterInMap(map, name, text, CloudUntyped, true);
    }
}

}  // namespace

bool FillConfig(IniParser& file, const std::wstring& folder, const std::wstring& /*unused*/) {
    Config::Impl& impl = *Config::Instance().GetImpl();
    if (impl.frozen.load()) return false;
    bool failed = false;
    ConfigUpdate update;
    {
        auto writing = impl.LockWriters();
        if (impl.frozen.load()) return false;
        std::shared_ptr<ParameterMap> copy = CopyCurrentParameters(impl);
        const std::wstring base = BaseFolder(folder);
        if (!copy->count(kModules)) {
            const std::wstring modules = Joined(base, L"modules");
            SetParameterInMap(*copy, kModules, modules, CloudUntyped, true);
            SetParameterInMap(*copy, kBaseModules, modules, CloudUntyped, true);
        }
        ForEachFileParameter(
            file, base,
            [&](const std::wstring& name, const std::wstring& value) {
                SetParameterInMap(*copy, name, value, CloudUntyped, true);
            },
            [&] { failed = true; });
        ParameterSet set = ToParameterSet(*copy);
        ExpandSections(set);
        ValidateParams(set);
        update = ApplyParameterSet(set, std::move(copy), false);
    }
    ReportConfigUpdate(update);
    if (failed) detail::ThrowInternalError(L"Во время заполнения конфигурации произошли ошибки");
    return true;
}

void ReadConfigToParams(IniParser& file, const std::wstring& folder, ParameterSet& params) {
    const std::wstring base = BaseFolder(folder);
    const std::wstring modules = Joined(base, L"modules");
    params[kModules] = {modules, CloudText};
    params[kBaseModules] = {modules, CloudText};
    ForEachFileParameter(
        file, base,
        [&](const std::wstring& name, const std::wstring& value) {
            params[name] = {value, CloudUntyped};
        },
        [] { throw; });
    ExpandSections(params);
}

bool ResetConfig(IniParser& file, const std::wstring& folder, ParameterSet& params,
                 ParameterSet& extra) {
    Config& config = Config::Instance();
    Config::Impl& impl = *config.GetImpl();
    bool changed = false;
    ConfigUpdate update;
    {
        auto writing = impl.LockWriters();
        ReadConfigToParams(file, folder, params);
        for (auto& [name, entry] : extra) {
            params[name] = {std::move(std::get<0>(entry)), std::get<1>(entry)};
            std::get<0>(entry).clear();
        }
        auto fresh = std::make_shared<ParameterMap>();
        if (!MergeParameterSet(*fresh, params, true))
            throw Exception(-1, L"Вызвано исключение при обновлении объекта \"Config\".");
        const std::wstring received = TextOf(*fresh, kReceived);
        const std::wstring desync = TextOf(*fresh, kDesync);
        PutServiceValue(*fresh, kReceived, config.Get<std::wstring>(kReceived, L""), CloudText);
        PutServiceValue(*fresh, kDesync, config.Get<std::wstring>(kDesync, L""), CloudNumber);
        ParseDatabaseMode(fresh);
        changed = GetStoredFingerprint(impl) != ComputeConfigFingerprint(*fresh);
        PutServiceValue(*fresh, kReceived, received, CloudText);
        PutServiceValue(*fresh, kDesync, desync, CloudNumber);
        update = UpdateConfigParams(impl, std::move(fresh), true);
    }
    ReportConfigUpdate(update);
    AddAllowedEndPointParams();
    return changed;
}

bool ResetConfig(IniParser& file, const std::wstring& folder, ParameterSet& params) {
    ParameterSet extra;
    return ResetConfig(file, folder, params, extra);
}

void ReloadConfig(const ParameterSet& params, bool replace) {
    Config::Impl& impl = *Config::Instance().GetImpl();
    ConfigUpdate update;
    {
        auto writing = impl.LockWriters();
        update = ApplyParameterSet(params, CopyCurrentParameters(impl), replace);
    }
    ReportConfigUpdate(update);
}

void AddAllowedEndPointParams() {
    Config& config = Config::Instance();
    const std::wstring parameter = L"__OVRA_SERVICE_ENDPOINTS__";
    if (!config.IsSet(parameter)) return;
    const HashTable endpoints = config.Get<HashTable>(parameter, HashTable());
    for (const auto& [name, value] : endpoints) {
        config.AddToAllowedParameters(name);
        for (const wchar_t* suffix : {L"Адрес", L"Аутентификация", L"Логин", L"Пароль"})
            config.AddToAllowedParameters(Format(L"%1%.%2%", name, StringView(suffix)));
    }
    log::Submit(log::LogRecord::Create(logging::Minimal,
                                       L"Added allowed cloud endpoint config parameters"));
}

std::wstring GetPathForFakeServiceByConfig() {
    const std::wstring modules = Config::Instance().Get<std::wstring>(kModules, L"modules");
    const boost::filesystem::path service =
        filesystem::ToPath(modules).parent_path() / "service.o3srv";
    if (filesystem::FileExist(service)) return filesystem::PathStr(service);
    return modules;
}

}  // namespace ovra
