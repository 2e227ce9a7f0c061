// A base for objects that re-read their configuration parameters whenever one of them
// changes in the process-wide store.
//
//   #include "base/config/config.h"
//   #include "base/config/tracker.h"
//   class UserAgent : public ovra::ConfigureReloader {
//   public:
//       UserAgent() { OnConfigChanged({}); }
//       ~UserAgent() override { StopReloading(); }  // first, before any member goes
//       void OnConfigChanged(const std::set<std::wstring>&) override {
//           Unsubscribe();
//           auto tracker = ovra::Config::Instance().AddTracker();
//           value_ = ovra::Config::Instance().Get(L"Ядро.HTTP.UserAgent");
//           Subscribe(tracker->Get());          // exactly the names read
//       }
//   private:
//       std::wstring value_;
//   };
//
// Subscribing writes "#### Tracking changes of following configuration parameters:" and the
// names at level 1 (unsubscribing "#### Turning off tracking ..."), unless the object is
// quiet.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

// How a reloader ends: a change runs OnConfigChanged on the thread that made it, so a call
// may be under way on another thread while the object is destroyed. Every derived class
// calls StopReloading() first in its destructor (or its owner calls it before destroying
// the object): from then on no call starts, and once it returns none is running on another
// thread, so nothing of the derived class goes while a call uses it. The base destructor
// calls it as well, which is too late for a call of another thread: by then the derived
// part is gone. StopReloading waits for those calls without a time limit: a thread that
// calls it, or destroys the reloader, while holding a lock that the reloader's own
// OnConfigChanged takes waits for ever. Calls on several threads that each stop or destroy
// the object at once do not wait for each other while they stop it: one goes on at a time,
// and the others wait for the rest of its call, which may destroy the object. Such a call
// therefore uses nothing of the object after its StopReloading returns, when another call
// may destroy it.
class ConfigureReloader {
public:
    // Not subscribed, following no keys, with a new random callback name.
    ConfigureReloader();
    // StopReloading() (again: derived classes call it first, see above).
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
    // Ends the object's calls for good: no call of OnConfigChanged starts afterwards, it
    // waits for the calls under way on other threads (not for one of its own thread, inside
    // which it may be called, nor, inside a call, for calls that are stopping the object
    // too; see above), then unsubscribes quietly. Calling it again does nothing more.
    void StopReloading();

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
