#include "base/text/confidential_scope.h"

#include <functional>

#include "base/process/thread_initializer.h"
#include "base/text/context_specific_storage.h"

namespace ovra {

namespace {

// The flag of a context, owned by the storage and freed when the context ends.
constinit ContextSpecificPtr<bool> confidential_flag;
// The scope that carries the mark of the starting thread into a new one.
constinit ContextSpecificPtr<ConfidentialScope> inherited_scope;

ThreadInitializer::Action InheritMark() {
    const bool* flag = confidential_flag.get();
    const bool confidential = flag && *flag;
    return [confidential] {
        if (!confidential || inherited_scope.get()) return;
        inherited_scope.reset(new ConfidentialScope());
    };
}

ThreadInitializer::Action DropInheritedMark() {
    return [] {
        if (inherited_scope.get()) inherited_scope.reset(nullptr);
    };
}

const ThreadInitializer::Registrator mark_propagation(InheritMark, DropInheritedMark);

}  // namespace

ConfidentialScope::ConfidentialScope() {
    if (bool* flag = confidential_flag.get()) {
        if (*flag) return;
        *flag = true;
        flag_ = flag;
        return;
    }
    confidential_flag.reset(new bool(true));
    flag_ = confidential_flag.get();
}

ConfidentialScope::~ConfidentialScope() {
    // The flag may be gone already when the context ends and destroys its values.
    if (flag_ && confidential_flag.get() == flag_) *flag_ = false;
}

bool ConfidentialScope::IsActive() {
    const bool* flag = confidential_flag.get();
    return flag && *flag;
}

}  // namespace ovra
