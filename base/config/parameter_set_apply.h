// How a parameter set becomes the store's next snapshot: a copy of the current map is taken,
// the set is merged into it, the master/replica mode of the database parameters is applied
// and the copy is swapped in. The swap records the configuration fingerprint, the last-load
// time and the hiding rules; the report that follows logs the changed parameters (secrets
// hidden) and runs the change callbacks.
//
// The writers of the store hold Config::Impl::LockWriters() from the copy to the swap and
// report after releasing it, so that concurrent changes are applied one after the other.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/config/cloud_config_type.h"
#include "base/config/config_impl.h"

namespace ovra {

// What a swap changed: the snapshots before and after, for the report.
struct ConfigUpdate {
    Config::Impl* impl = nullptr;
    std::shared_ptr<const ParameterMap> before;
    std::shared_ptr<const ParameterMap> after;
};

// A private copy of the current map: every entry a new shared parameter.
std::shared_ptr<ParameterMap> CopyCurrentParameters(Config::Impl& impl);

// Puts one parameter into the map: a new name is added; an existing one is replaced only
// with `replace`. A text that does not fit its kind throws (ConfigParameter).
void SetParameterInMap(ParameterMap& map, const std::wstring& name, const std::wstring& text,
                       CloudConfigType type, bool replace);

// SetParameterInMap for every entry of the set in name order. An entry whose value does not
// fit its kind (an ovra::Exception) is logged and skipped. Any other error stops the merge;
// the result is then false and the map is incomplete, so it must not be installed.
bool MergeParameterSet(ParameterMap& map, const ParameterSet& set, bool replace);

namespace detail {
// MergeParameterSet with the setter of one entry given (SetParameterInMap there).
using ParameterSetter =
    std::function<void(ParameterMap& map, const std::wstring& name, const std::wstring& text,
                       CloudConfigType type, bool replace)>;
bool MergeParameterSetWith(ParameterMap& map, const ParameterSet& set, bool replace,
                           const ParameterSetter& setter);
}  // namespace detail

// "РежимМастерРеплика" set to "replica" (any case) empties "БазаДанных" and sets
// "Ядро.База данных.Базы" to "{}" where they exist; "auto" and "master" change nothing;
// another value is logged and treated as "auto".
void ParseDatabaseMode(const std::shared_ptr<ParameterMap>& map);

// Makes the map the store's snapshot (clearing the frozen flag first when asked), with its
// fingerprint, last-load time and hiding rules.
ConfigUpdate UpdateConfigParams(Config::Impl& impl, std::shared_ptr<ParameterMap> map,
                                bool unfreeze);

// Logs every changed parameter (when the store held parameters before: "is changed" at
// level 3 with the new value's secrets hidden, "is cleared" at level 1), then raises the
// revision and runs the callbacks when anything changed. Call without holding the writers'
// lock.
void ReportConfigUpdate(const ConfigUpdate& update);

// MergeParameterSet, ParseDatabaseMode and UpdateConfigParams (without unfreezing) of the
// process-wide store. A merge that stopped part-way installs nothing and throws
// ovra::Exception "Вызвано исключение при обновлении объекта \"Config\".".
ConfigUpdate ApplyParameterSet(const ParameterSet& set, std::shared_ptr<ParameterMap> copy,
                               bool replace);

// Calls the visitor for every parameter in name order with its text as text reads give it.
void VisitParameters(const ParameterMap& map, const ConfigVisitor& visitor);

// The fingerprint of the names and texts of a map, without "__овра__актуальность_конфигурации"
// and "__овра__последний_изменивший"; empty for a map without other parameters.
std::wstring ComputeConfigFingerprint(const ParameterMap& map);
std::wstring GetStoredFingerprint(Config::Impl& impl);

}  // namespace ovra
