// A confirmed cancel of the run, as the run's parts see it. Waits that may end early (for
// the application folder's lock) watch its token; work that must not be left half-done (an
// rpm transaction) marks the run, which then ends only when that work has, with an exit
// code that says what is installed.
//
//   cancel.Request();                       // the user confirmed the cancel
//   if (!cancel.MustFinish()) EndNow();     // else the pipeline ends the run when it can
#pragma once

#include <stop_token>

namespace ovra::zenkard {

class RunCancel {
public:
    // Any thread.
    void Request() { source_.request_stop(); }
    bool Requested() const { return source_.stop_requested(); }
    std::stop_token Token() const { return source_.get_token(); }

    // From now on the run changes what is installed: a cancel waits for its end. Logic
    // thread only, as is MustFinish.
    void MarkMustFinish() { mustFinish_ = true; }
    bool MustFinish() const { return mustFinish_; }

private:
    std::stop_source source_;
    bool mustFinish_ = false;
};

}  // namespace ovra::zenkard
