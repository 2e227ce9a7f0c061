// Loading configuration files into the process-wide store. A key k of the section s becomes
// the parameter "s.k" (kind 666); keys of the section "Базовая конфигурация" are also put
// under their own name; keys before any section are not loaded. A key "Модули" names the
// modules folder: a value beginning with "lib:" or an absolute path is kept, another one is
// joined to the base folder (the folder argument when absolute, else the working folder).
//
//   #include "base/config/ini_parser.h"
//   ovra::IniParser file(L"/srv/app/app.conf", false);
//   ovra::FillConfig(file, L"/srv/app", L"");     // adds to the configuration
//   ovra::ParameterSet params;                    // receives the parameters read
//   bool changed = ovra::ResetConfig(file, L"/srv/app", params);   // replaces it
#pragma once

#include <string>

#include "base/config/cloud_config_type.h"

namespace ovra {

class IniParser;

// Adds the file's parameters to the current configuration (expanded and validated). False
// when the store is frozen. A validation failure throws before anything changes; per-key
// errors are collected, the other keys applied, and then the internal error "Во время
// заполнения конфигурации произошли ошибки" is raised.
bool FillConfig(IniParser& file, const std::wstring& folder, const std::wstring& unused);

// Adds the file's parameters and the modules folder to the set (replacing) and expands the
// set; errors propagate.
void ReadConfigToParams(IniParser& file, const std::wstring& folder, ParameterSet& params);

// Replaces the whole configuration by the file's parameters and the extra ones (whose texts
// are moved out), unfreezing the store; then opens the endpoint parameters. True when the
// configuration changed, ignoring "__овра__время_получения_конфигурации" and
// "__овра__рассинхронизация", which are always present afterwards.
bool ResetConfig(IniParser& file, const std::wstring& folder, ParameterSet& params,
                 ParameterSet& extra);
bool ResetConfig(IniParser& file, const std::wstring& folder, ParameterSet& params);

// Merges the set into the current configuration as it is: no frozen test, no expansion, no
// validation.
void ReloadConfig(const ParameterSet& params, bool replace);

// Allows reads of N, N.Адрес, N.Аутентификация, N.Логин and N.Пароль for every member N of
// the object in "__OVRA_SERVICE_ENDPOINTS__".
void AddAllowedEndPointParams();

// "service.o3srv" in the folder above the modules folder when it exists, else the modules
// folder ("Модули", by default "modules").
std::wstring GetPathForFakeServiceByConfig();

// Whether the names and texts of the set give the fingerprint of the process-wide store
// (ignoring "__овра__актуальность_конфигурации" and "__овра__последний_изменивший").
bool IsSameConfig(const ParameterSet& set);

}  // namespace ovra
