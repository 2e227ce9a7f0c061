// The private part of ovra::Config, shared by the files of the configuration store.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/config/config.h"
#include "base/config/config_parameter.h"
#include "base/config/password_filter.h"
#include "base/config/tracker.h"
#include "base/datetime/date_time.h"
#include "base/text/context_specific_storage.h"

namespace ovra {

struct ConfigCallbackEntry {
    std::set<std::wstring> keys;  // empty: every parameter
    ConfigChangeCallback function;
};

class Config::Impl {
public:
    explicit Impl(Config& owner);

    // The current snapshot; the lock is held only to copy the pointer.
    std::shared_ptr<const ParameterMap> GetParams() const;
    // The common steps of every read: trackers, the allowed-parameter check, the snapshot.
    std::shared_ptr<const ParameterMap> BeginRead(const std::wstring& name) const;
    void RecordTrackers(const std::wstring& name) const;
    // Reports (never refuses) a read of a name outside the allowed set while frozen.
    void CheckAllowedParameter(const std::wstring& name) const;
    bool IsAllowedParameter(const std::wstring& name) const;

    // The typed lookups in a snapshot, by the key itself (the caller adds "clusters." for
    // cluster descriptions). Instances for the value types of the typed reads, long serving
    // int.
    template <class T>
    std::optional<T> TryGetTyped(const ParameterMap& snapshot, const std::wstring& key) const;
    template <class T>
    T GetTypedOrThrow(const ParameterMap& snapshot, const std::wstring& key) const;

    // Rebuilds the hiding rules from the current snapshot; call under the parameters mutex.
    void ReloadPasswordFilters();
    std::shared_ptr<const std::vector<PasswordFilter>> Filters() const;

    // Serialises whole changes (copy, change, swap), so that no change is lost.
    std::unique_lock<std::recursive_mutex> LockWriters() { return std::unique_lock(writersMutex); }

    Config& owner;
    std::map<std::wstring, std::shared_ptr<ConfigCallbackEntry>> callbacks;
    std::atomic<uint64_t> revision{0};
    DateTime timeOfStart;
    std::shared_ptr<const ParameterMap> parameters;
    std::optional<std::set<std::wstring>> allowedParameters;
    std::shared_ptr<const std::vector<PasswordFilter>> passwordFilters;
    DateTime lastLoad;
    std::wstring fingerprint;
    mutable std::recursive_mutex allowedMutex;
    mutable std::recursive_mutex parametersMutex;
    mutable std::recursive_mutex callbacksMutex;
    std::atomic<bool> frozen{false};
    ContextSpecificPtr<TrackStack> trackerSlot;
    // Set for good by the first AddTracker: before it, reads need not look for a stack.
    std::atomic<bool> trackerMade{false};
    std::recursive_mutex writersMutex;
};

// The UTC clock, without the process's offset.
DateTime UtcNow();

}  // namespace ovra
