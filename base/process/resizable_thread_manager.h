// ovra::ResizableThreadManager: a pool of identical worker threads whose number can change
// while it runs. Each worker calls the work function over and over (one call is one pass of
// work) until the pool is terminated or shrunk; surplus workers leave after their current
// pass.
//
//   ovra::ResizableThreadManager pool(L"Dispatch");
//   pool.Init([] { /* one pass of work: take a queued task and run it */ }, nullptr);
//   pool.SetThreadCount(4);
//   // ... the pool works
//   pool.Stop();   // before the pool is destroyed
//
// Workers are named after the pool ("ThreadPool" for an empty name) and store
// "RPC_PERMISSION" = "yes" in their call session.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

// Hears workers come and go; both operations run on the worker concerned.
class ThreadPoolEventHandler {
public:
    virtual ~ThreadPoolEventHandler() = default;
    virtual void OnThreadStart() = 0;
    virtual void OnThreadStop() = 0;
};

class ResizableThreadManager {
public:
    class Impl;

    // An empty pool: no workers, not terminated.
    explicit ResizableThreadManager(std::wstring name);
    ResizableThreadManager(const ResizableThreadManager&) = delete;
    ResizableThreadManager& operator=(const ResizableThreadManager&) = delete;
    // Stop() first: workers still running would use what this frees.
    virtual ~ResizableThreadManager();

    // Stores the work function (which must not throw) and the handler (not owned, may be
    // null). Only while no worker runs, before the first SetThreadCount.
    void Init(std::function<void()> work, ThreadPoolEventHandler* handler);
    // Sets the target number of workers: starts the missing ones, or lets the surplus leave
    // after their current pass. A non-zero count clears a terminated state. Throws
    // boost::thread_resource_error when a thread cannot be started.
    void SetThreadCount(unsigned long count);
    // The workers running or about to run: the target less those still to start or leave.
    unsigned long ThreadCount() const;
    // Kernel thread ids of the running workers.
    std::set<int> ThreadIDs() const;
    // Every worker leaves after its current pass; does not wait.
    void Terminate();
    bool IsTerminated() const;
    // Terminate, then join every worker. No resize may run meanwhile. Called by a worker of
    // the pool, joins the others; the caller ends after its current pass.
    void Stop();
    // Waits until every start and departure asked for has happened. Never from a worker of
    // this pool.
    void WaitForResized();

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra
