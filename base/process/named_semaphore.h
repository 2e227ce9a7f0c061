// ovra::rpc::NamedSemaphore: a counting semaphore shared between processes and found by
// name. It lives in a 32-byte shared-memory segment (ovra::SharedMemory, owner-only) that
// holds one process-shared POSIX semaphore: one side creates the segment with the count 0,
// the other opens it, and both wait and post on the same counter.
//
//   ovra::rpc::NamedSemaphore ready(L"job.42.ready", ovra::rpc::ExchangeDirection::Create);
//   // in the other process:
//   ovra::rpc::NamedSemaphore opened(L"job.42.ready", ovra::rpc::ExchangeDirection::Open);
//   opened.Post();
#pragma once

#include <memory>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::rpc {

enum class ExchangeDirection : int {
    Create = 0,  // makes the segment and sets the count to 0
    Open = 1,    // uses the segment the other side made; so does any value but 0
};

class NamedSemaphore {
public:
    // Creates or opens the segment named after `name`. Throws what ovra::SharedMemory
    // throws: when creating a name whose segment is alive, or opening one that is not.
    NamedSemaphore(const std::wstring& name, ExchangeDirection direction);
    // The source is left empty: only destruction and assignment are allowed on it.
    NamedSemaphore(NamedSemaphore&& other) noexcept;
    // Swaps the two semaphores.
    NamedSemaphore& operator=(NamedSemaphore&& other) noexcept;
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;
    // Releases the segment; the count is gone once no process holds it.
    ~NamedSemaphore();

    // Waits for a token without a time limit; signals do not end the wait.
    void Wait();
    // Takes a token when one is there; never waits.
    bool TryWait();
    // Waits up to `ms` milliseconds (0 or less: answers at once); whether a token was taken.
    bool TimedWait(int ms);
    // Adds a token.
    void Post();
    // The name given at construction.
    const std::wstring& Name() const;

    // Errors of the semaphore calls are boost::interprocess::interprocess_exception.

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra::rpc
