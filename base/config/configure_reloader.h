// A base for objects that re-read their configuration parameters whenever one of them
// changes in the store.
//
//   class UserAgent : public ovra::ConfigureReloader {
//   public:
//       UserAgent() { Reload({}); Subscribe({L"Ядро.HTTP.UserAgent"}); }
//       void Reload(const std::set<std::wstring>&) override { value = Config::Instance()... }
//   };
#pragma once

#include <set>
#include <string>

namespace ovra {

class ConfigureReloader {
public:
    // Not subscribed, following no keys, with a unique callback name.
    ConfigureReloader();
    // Unsubscribes quietly.
    virtual ~ConfigureReloader();
    ConfigureReloader(const ConfigureReloader&) = delete;
    ConfigureReloader& operator=(const ConfigureReloader&) = delete;

    // Re-reads the object's parameters; `changed` names the followed ones that changed.
    // Runs on the thread that changed the configuration.
    virtual void Reload(const std::set<std::wstring>& changed) = 0;

    // Subscribes to changes of the followed keys (every key when none are followed).
    void Subscribe();
    // Follows exactly these keys, then subscribes.
    void Subscribe(const std::set<std::wstring>& keys);
    // Follows these keys too; subscribes again when one was new.
    void Update(const std::set<std::wstring>& keys);
    void Unsubscribe();

    bool IsSubscribed() const { return subscribed_; }
    const std::set<std::wstring>& Keys() const { return keys_; }

protected:
    // Subscribing and unsubscribing write a log line unless quiet.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

private:
    void AddSubscription();

    bool subscribed_ = false;
    std::set<std::wstring> keys_;
    std::wstring id_;
    bool quiet_ = false;
};

}  // namespace ovra
