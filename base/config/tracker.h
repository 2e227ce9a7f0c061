// Trackers: record the names of every configuration parameter read in the calling context
// while they live, so that an object can follow exactly the parameters it used.
//
//   #include "base/config/config.h"
//   std::unique_ptr<ovra::Tracker> tracker = ovra::Config::Instance().AddTracker();
//   std::wstring level = ovra::Config::Instance().Get(L"Ядро.Логирование.Уровень");
//   const std::set<std::wstring>& read = tracker->Get();   // {L"Ядро.Логирование.Уровень"}
//   // A ConfigureReloader follows exactly these: reloader.Subscribe(read).
//
// A tracker belongs to the context that made it; its stack is that context's set of live
// trackers, kept in the context's storage. When the context ends first, the trackers are
// left without a stack and record nothing more.
#pragma once

#include <set>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

class Tracker;

// The live trackers of one context. Destroying it detaches them.
class TrackStack {
public:
    TrackStack() = default;
    TrackStack(const TrackStack&) = delete;
    TrackStack& operator=(const TrackStack&) = delete;
    ~TrackStack();

    // Adds the name to every live tracker.
    void Record(const std::wstring& name);

private:
    friend class Tracker;
    std::set<Tracker*> trackers_;
};

class Tracker {
public:
    // Registers in the stack when it is not null.
    explicit Tracker(TrackStack* stack);
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;
    // Leaves the stack unless released or detached.
    ~Tracker();

    void Push(const std::wstring& name) { keys_.insert(name); }
    const std::set<std::wstring>& Get() const { return keys_; }
    // Leaves the stack now: the tracker keeps its names and records no more.
    void Release();

private:
    friend class TrackStack;
    TrackStack* stack_;
    std::set<std::wstring> keys_;
};

}  // namespace ovra
