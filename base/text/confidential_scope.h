// Marking the current context (by default the thread) as confidential, so that logging code
// leaves call parameters out while the mark is set.
//
//   void Login(const std::function<void()>& call) {
//       {
//           ovra::ConfidentialScope secret;
//           call();                                  // inside: ConfidentialScope::IsActive()
//       }
//       if (!ovra::ConfidentialScope::IsActive()) { /* the parameters may be logged */ }
//   }
//
// Scopes nest: the context stays marked until the outermost scope ends. Threads started
// through the library's thread facilities inherit the mark of the context that starts them
// and lose it when their work ends.
#pragma once

#include "base/process/program_exit_step.h"

namespace ovra {

class ConfidentialScope {
public:
    ConfidentialScope();
    ~ConfidentialScope();
    ConfidentialScope(const ConfidentialScope&) = delete;
    ConfidentialScope& operator=(const ConfidentialScope&) = delete;

    // Whether the current context is marked.
    static bool IsActive();

private:
    bool* flag_ = nullptr;  // the flag this scope set; null when an outer scope owns it
};

}  // namespace ovra
