// A stopwatch measuring wall-clock intervals from its start.
//
//   void Measure(const std::function<void()>& work) {
//       ovra::StopWatch watch;
//       work();
//       ovra::DateTimeDelta spent = watch.Stop();   // days and the remainder
//   }
//
// Belongs to one thread at a time; never throws.
#pragma once

#include "base/datetime/date_time.h"
#include "base/datetime/date_time_delta.h"

namespace ovra {

class StopWatch {
public:
    // Starts at once.
    StopWatch() : start_(DateTime::Now()) {}

    void Start() { start_ = DateTime::Now(); }
    // The interval from the start to now; the start stays, so repeated calls measure from
    // the same start.
    DateTimeDelta Stop() {
        lastResult_ = DateTime::Now() - start_;
        return lastResult_;
    }
    DateTimeDelta LastResult() const { return lastResult_; }

private:
    DateTime start_;
    DateTimeDelta lastResult_;
};

}  // namespace ovra
