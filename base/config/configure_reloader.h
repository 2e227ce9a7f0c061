// A base for objects that re-read their configuration parameters whenever one of them
// changes in the process-wide store.
//
//   class UserAgent : public ovra::ConfigureReloader {
//   public:
//       UserAgent() { OnConfigChanged({}); }
//       void OnConfigChanged(const std::set<std::wstring>&) override {
//           Unsubscribe();
//           auto tracker = ovra::Config::Instance().AddTracker();
//           value_ = ovra::Config::Instance().Get(L"Ядро.HTTP.UserAgent");
//           Subscribe(tracker->Get());          // exactly the names read
//       }
//   };
//
// Subscribing writes "#### Tracking changes of following configuration parameters:" and the
// names at level 1 (unsubscribing "#### Turning off tracking ..."), unless the object is
// quiet.
#pragma once

#include <memory>
#include <set>
#include <string>

namespace ovra {

class ConfigureReloader {
public:
    // Not subscribed, following no keys, with a new random callback name.
    ConfigureReloader();
    // Unsubscribes quietly and waits for a call of OnConfigChanged in progress on another
    // thread; once it returns, OnConfigChanged is not called again. Inside the object's own
    // call it does not wait for that call.
    virtual ~ConfigureReloader();
    ConfigureReloader(const ConfigureReloader&) = delete;
    ConfigureReloader& operator=(const ConfigureReloader&) = delete;

    // Re-reads the object's parameters; `changed` names the followed ones that changed.
    // Runs on the thread that changed the configuration.
    virtual void OnConfigChanged(const std::set<std::wstring>& changed) = 0;
    // The same as OnConfigChanged, under the name older callers use.
    void Reload(const std::set<std::wstring>& changed) { OnConfigChanged(changed); }

    // Subscribes to changes of the followed keys (every key when none are followed).
    void Subscribe();
    // Follows exactly these keys, then subscribes.
    void Subscribe(const std::set<std::wstring>& keys);
    // Follows these keys too; subscribes again only when one was new.
    void Update(const std::set<std::wstring>& keys);
    // Removes the subscription; nothing when not subscribed.
    void Unsubscribe();

    bool IsSubscribed() const { return subscribed_; }
    const std::set<std::wstring>& Keys() const { return keys_; }
    const std::wstring& Id() const { return id_; }

protected:
    void SetQuiet(bool quiet) { quiet_ = quiet; }

private:
    struct Calls;

    void AddSubscription();

    bool subscribed_ = false;
    std::set<std::wstring> keys_;
    std::wstring id_;
    bool quiet_ = false;
    // Shared with the subscribed callbacks, which a change may still hold after the
    // subscription is removed.
    std::shared_ptr<Calls> calls_;
};

}  // namespace ovra
