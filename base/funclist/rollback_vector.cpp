/*
 * Runs named undo actions when a scope is left by an exception. The vector stores the number of
 * exceptions in flight at construction, and its destructor compares it with the current one: a
 * difference means a new exception is unwinding this scope.
 */
#include "base/funclist/rollback_vector.h"

#include <exception>

namespace ovra {

void NamedRollback::operator()() {
    if (!action) return;
    try {
        action();
    } catch (...) {
        // An undo step that fails must not stop the others.
    }
    action = nullptr;
}

const std::wstring& NamedRollback::Name() const {
    // Static, so the returned reference outlives the call.
    static const std::wstring empty;
    return name ? *name : empty;
}

RollbackVector::RollbackVector() : exceptionsAtStart_(std::uncaught_exceptions()) {}

RollbackVector::~RollbackVector() {
    if (std::uncaught_exceptions() == exceptionsAtStart_) return;
    // Relies on each entry swallowing exceptions: one escaping a destructor during unwinding would
    // end the program.
    for (NamedRollback& entry : inline_) entry();
    if (overflow_)
        for (NamedRollback& entry : *overflow_) entry();
}

void RollbackVector::Add(std::shared_ptr<const std::wstring> name, NamedRollback::Action action) {
    for (NamedRollback& entry : inline_) {
        if (!entry.IsSet()) {
            entry = NamedRollback(std::move(name), action);
            return;
        }
    }
    if (!overflow_) overflow_.emplace();
    overflow_->emplace_back(std::move(name), action);
}

void RollbackVector::Deactivate(const std::wstring& name) {
    for (NamedRollback& entry : inline_) {
        // A deactivated entry keeps its name, so IsSet() is needed to reach a later active
        // namesake.
        if (entry.IsSet() && entry.Name() == name) return entry.Deactivate();
    }
    if (!overflow_) return;
    for (NamedRollback& entry : *overflow_) {
        if (entry.IsSet() && entry.Name() == name) return entry.Deactivate();
    }
}

}  // namespace ovra
