#include "base/config/tracker.h"

namespace ovra {

TrackStack::~TrackStack() {
    for (Tracker* tracker : trackers_) tracker->stack_ = nullptr;
}

void TrackStack::Record(const std::wstring& name) {
    for (Tracker* tracker : trackers_) tracker->Push(name);
}

Tracker::Tracker(TrackStack* stack) : stack_(stack) {
    if (stack_) stack_->trackers_.insert(this);
}

Tracker::~Tracker() { Release(); }

void Tracker::Release() {
    // A released tracker must not stay in the set: the set would point at it after it died.
    if (stack_) stack_->trackers_.erase(this);
    stack_ = nullptr;
}

}  // namespace ovra
