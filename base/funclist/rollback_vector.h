// Named undo actions of one call attempt. Callers of a method add actions; when the attempt
// ends while an exception propagates, the pending actions run in the order of their places
// (for up to five entries, the order of Add); otherwise they are dropped.
//
//   void CancelReservation() { /* give the reserved place back */ }
//   void Reserve(ovra::RollbackVector& rollbacks) {   // the attempt's, as context.rollbacks
//       static const auto name = std::make_shared<const std::wstring>(L"undo-reserve");
//       rollbacks.Add(name, &CancelReservation);
//       // ... an exception from here on undoes the reservation
//       rollbacks.Deactivate(L"undo-reserve");   // done: no longer needed
//   }
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

class NamedRollback {
public:
    using Action = void (*)();

    NamedRollback() = default;
    NamedRollback(std::shared_ptr<const std::wstring> name, Action action)
        : name(std::move(name)), action(action) {}

    // Runs the action once, swallowing what it throws; an inactive entry does nothing.
    void operator()();
    // The name; empty for an entry without one.
    const std::wstring& Name() const;
    void Deactivate() { action = nullptr; }
    bool IsSet() const { return action != nullptr; }

    std::shared_ptr<const std::wstring> name;
    Action action = nullptr;
};

class RollbackVector {
public:
    RollbackVector();
    RollbackVector(const RollbackVector&) = delete;
    RollbackVector& operator=(const RollbackVector&) = delete;
    // Runs the active entries only when more exceptions are in flight than at construction.
    ~RollbackVector();

    // Takes the first free inline place, else appends to the overflow entries.
    void Add(std::shared_ptr<const std::wstring> name, NamedRollback::Action action);
    // Deactivates the first active entry of exactly that name.
    void Deactivate(const std::wstring& name);

private:
    int exceptionsAtStart_;
    std::array<NamedRollback, 5> inline_;
    std::optional<std::vector<NamedRollback>> overflow_;
};

}  // namespace ovra
