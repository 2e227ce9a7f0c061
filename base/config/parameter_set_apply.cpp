/*
 * Builds the configuration store's next snapshot on a private map and swaps it in under
 * parametersMutex, so that a reader sees either the old map or the new one. ApplyParameterSet
 * merges a set into the copy, applies the database mode and installs the result. The ConfigUpdate
 * it returns holds both snapshots, and ReportConfigUpdate later compares them to write the log
 * records and run the callbacks. A chained hash of names and texts serves as the fingerprint, by
 * which IsSameConfig compares a set with the stored configuration.
 */
#include "base/config/parameter_set_apply.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "base/config/config_loader.h"
#include "base/config/secret_masking.h"
#include "base/datetime/date_time.h"
#include "base/log/log_record.h"
#include "base/text/char_class.h"
#include "base/text/error_log.h"
#include "base/text/murmur_hash.h"

namespace ovra {

namespace {

constexpr wchar_t kActuality[] = L"__овра__актуальность_конфигурации";
constexpr wchar_t kLastChanger[] = L"__овра__последний_изменивший";

using Entry = std::tuple<std::wstring, std::wstring, CloudConfigType>;

// The tuples sort by name, text and kind, which gives std::set_symmetric_difference the ordered
// ranges it needs. Since the kind is part of the tuple, a change of kind alone counts as a change.
std::set<Entry> Entries(const ParameterMap& map) {
    std::set<Entry> entries;
    VisitParameters(map, [&](const std::wstring& name, const std::wstring& text,
                             CloudConfigType type) { entries.emplace(name, text, type); });
    return entries;
}

// Works in two steps: the calls are collected under callbacksMutex and made after it is released,
// so a callback may do work that takes this mutex. The functions are copied, so a callback removed
// after the collection still runs once.
void RunCallbacks(Config::Impl& impl, const std::set<std::wstring>& changed) {
    if (changed.empty()) return;
    // Raised before the first callback runs, so callbacks already see the new revision.
    ++impl.revision;
    std::vector<std::pair<ConfigChangeCallback, std::set<std::wstring>>> calls;
    {
        std::lock_guard lock(impl.callbacksMutex);
        for (const auto& [name, entry] : impl.callbacks) {
            if (!entry->function) continue;
            // An empty key set means interest in every name. Otherwise the callback gets just the
            // names it shares with the change: keys {a, c} and changed {a, b} give {a}, and with
            // nothing in common it is not called.
            if (entry->keys.empty()) {
                calls.emplace_back(entry->function, changed);
                continue;
            }
            std::set<std::wstring> interesting;
            std::set_intersection(entry->keys.begin(), entry->keys.end(), changed.begin(),
                                  changed.end(), std::inserter(interesting, interesting.end()));
            if (!interesting.empty()) calls.emplace_back(entry->function, std::move(interesting));
        }
    }
    for (const auto& [function, names] : calls) {
        // Caught for each callback separately, so that one that fails does not keep the later ones
        // from running.
        try {
            function(names);
        } catch (...) {
            ErrorMsg(L"Произошла ошибка во время применения параметров конфигурации");
        }
    }
}

template <class Visit>
std::wstring Fingerprint(Visit&& visitAll) {
    std::wstring current;
    visitAll([&](const std::wstring& name, const std::wstring& text) {
        if (name == kActuality || name == kLastChanger) return;
        // Each step hashes the previous result too, so the order of the visits matters: a=1, b=2
        // gives Hash(Hash("a1") + "b2"). Maps and sets must therefore be visited in the same name
        // order to be comparable.
        current = Hash(current + name + text);
    });
    return current;
}

}  // namespace

std::shared_ptr<ParameterMap> CopyCurrentParameters(Config::Impl& impl) {
    auto copy = std::make_shared<ParameterMap>();
    std::lock_guard lock(impl.parametersMutex);
    // The source is walked in key order, so each new entry belongs at the end and the hint spares
    // the search.
    for (const auto& [name, parameter] : *impl.parameters)
        copy->emplace_hint(copy->end(), name, std::make_shared<const ConfigParameter>(*parameter));
    return copy;
}

void SetParameterInMap(ParameterMap& map, const std::wstring& name, const std::wstring& text,
                       CloudConfigType type, bool replace) {
    const auto it = map.find(name);
    if (it == map.end()) {
        map.emplace(name, std::make_shared<const ConfigParameter>(text, type));
    } else if (replace) {
        // The new parameter is built before the pointer is assigned, so a text that throws leaves
        // the old value in place. The old object itself is not altered, and other holders of it
        // keep what they had. Without `replace` an existing name is left alone and the new text is
        // not even checked.
        it->second = std::make_shared<const ConfigParameter>(text, type);
    }
}

bool MergeParameterSet(ParameterMap& map, const ParameterSet& set, bool replace) {
    return detail::MergeParameterSetWith(map, set, replace, SetParameterInMap);
}

bool detail::MergeParameterSetWith(ParameterMap& map, const ParameterSet& set, bool replace,
                                   const ParameterSetter& setter) {
    for (const auto& [name, entry] : set) {
        const auto& [text, type] = entry;
        try {
            setter(map, name, text, type, replace);
        } catch (const Exception& e) {
            try {
                // The message may quote the value: it is shown hidden like the value itself.
                const std::wstring shown = HideSecrets(name, text, type);
                std::wstring message = e.ErrorMessage();
                // An empty text must be kept out: it is found at every position, so the loop would
                // insert the mask without end. The search goes on behind the inserted mask for a
                // like reason: with the text "*" shown as "***", it would otherwise find the mask
                // again and again.
                if (!text.empty() && shown != text) {
                    for (auto at = message.find(text); at != std::wstring::npos;
                         at = message.find(text, at + shown.size()))
                        message.replace(at, text.size(), shown);
                }
                ErrorMsg(L"Не удалось разобрать значение параметра конфигурации \"" + name +
                         L"\", равное \"" + shown + L"\" со следующим сообщением об ошибке: " +
                         message);
            } catch (const Exception& inner) {
                ErrorMsg(L"Вызвано исключение при обновлении объекта \"Config\": " +
                         inner.ErrorMessage());
                return false;
            }
        } catch (...) {
            ErrorMsg(L"Вызвано исключение при обновлении объекта \"Config\".");
            return false;
        }
    }
    return true;
}

void ParseDatabaseMode(const std::shared_ptr<ParameterMap>& map) {
    const auto it = map->find(L"РежимМастерРеплика");
    if (it == map->end()) return;
    std::wstring mode = it->second->AsText();
    // Lowers the local copy only; the parameter keeps its spelling, while the error record below
    // shows the lowered one.
    to_lower(mode.data(), mode.size());
    if (mode == L"auto" || mode == L"master") return;
    if (mode != L"replica") {
        ErrorMsg(L"Передан неподдерживаемый режим работы с базой данных мастер/реплика: " + mode +
                 L". Будет использоваться режим \"auto\"");
        return;
    }
    // The names exist at this point, so `replace` must be true for the call to have an effect. The
    // count check keeps missing parameters from being created.
    if (map->count(L"БазаДанных")) SetParameterInMap(*map, L"БазаДанных", L"", CloudUntyped, true);
    if (map->count(L"Ядро.База данных.Базы"))
        SetParameterInMap(*map, L"Ядро.База данных.Базы", L"{}", CloudUntyped, true);
}

ConfigUpdate UpdateConfigParams(Config::Impl& impl, std::shared_ptr<ParameterMap> map,
                                bool unfreeze) {
    if (unfreeze) impl.frozen.exchange(false);
    ConfigUpdate update;
    update.impl = &impl;
    update.after = std::move(map);
    // Hashing walks the whole map, so it is done before the lock is taken. After the swap the
    // store shares this map, so the caller must not change it through a pointer it kept.
    const std::wstring fingerprint = ComputeConfigFingerprint(*update.after);
    std::lock_guard lock(impl.parametersMutex);
    // Keeps the old snapshot alive for the report, which runs after the lock is gone.
    update.before = impl.parameters;
    impl.parameters = update.after;
    impl.fingerprint = fingerprint;
    impl.lastLoad = impl.owner.Get<DateTime>(kActuality, DateTime(1900, 1, 1, 0, 0, 0));
    impl.ReloadPasswordFilters();
    return update;
}

void ReportConfigUpdate(const ConfigUpdate& update) {
    // A default ConfigUpdate stands for no swap, so there is nothing to report.
    if (!update.impl) return;
    const std::set<Entry> before = Entries(*update.before);
    const std::set<Entry> after = Entries(*update.after);
    std::vector<Entry> difference;
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                  std::back_inserter(difference));
    std::set<std::wstring> changed;
    // A changed parameter appears in the difference twice, with its old and its new tuple; the set
    // of names reduces this to one.
    for (const Entry& entry : difference) changed.insert(std::get<0>(entry));

    // With an empty map before, as on a first load, no records are written, but the callbacks
    // below still run.
    if (!update.before->empty()) {
        for (const std::wstring& name : changed) {
            const auto it = update.after->find(name);
            if (it != update.after->end()) {
                // Checked first so that the text is not built and masked for a record nobody
                // wants.
                if (!log::LogRecord::CheckLevel(logging::Extended)) continue;
                const ConfigParameter& parameter = *it->second;
                log::Submit(log::LogRecord::Create(
                    logging::Extended,
                    L"The parameter value \"" + name + L"\" is changed, new value is \"" +
                        HideSecrets(name, parameter.AsText(), parameter.type) + L"\""));
            } else {
                log::Submit(log::LogRecord::Create(
                    logging::Minimal, L"The parameter value \"" + name + L"\" is cleared"));
            }
        }
    }
    RunCallbacks(*update.impl, changed);
}

ConfigUpdate ApplyParameterSet(const ParameterSet& set, std::shared_ptr<ParameterMap> copy,
                               bool replace) {
    // On failure the incomplete copy is dropped and the store keeps its snapshot.
    if (!MergeParameterSet(*copy, set, replace))
        throw Exception(-1, L"Вызвано исключение при обновлении объекта \"Config\".");
    // Has to come between merge and swap: it needs the merged mode, and the fingerprint must cover
    // the values it empties.
    ParseDatabaseMode(copy);
    return UpdateConfigParams(*Config::Instance().GetImpl(), std::move(copy), false);
}

void VisitParameters(const ParameterMap& map, const ConfigVisitor& visitor) {
    for (const auto& [name, parameter] : map) visitor(name, parameter->AsText(), parameter->type);
}

std::wstring ComputeConfigFingerprint(const ParameterMap& map) {
    return Fingerprint([&](const auto& take) {
        for (const auto& [name, parameter] : map) take(name, parameter->AsText());
    });
}

std::wstring GetStoredFingerprint(Config::Impl& impl) {
    std::lock_guard lock(impl.parametersMutex);
    // The returned copy is made before the lock is released.
    return impl.fingerprint;
}

bool IsSameConfig(const ParameterSet& set) {
    const std::wstring fingerprint = Fingerprint([&](const auto& take) {
        for (const auto& [name, entry] : set) take(name, std::get<0>(entry));
    });
    return fingerprint == GetStoredFingerprint(*Config::Instance().GetImpl());
}

}  // namespace ovra
