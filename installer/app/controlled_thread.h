// A restartable worker thread whose work comes from a policy: the policy's start step runs
// until it reports success, then its main step until it reports that it is finished, all
// only while the thread is enabled. Stop clears the enabled flag and joins. Every change
// of state is logged at DEBUG with the thread's name in square brackets.
//
//   threading::ControlledThread logic(L"LogicThread", std::make_shared<LogicThreadPolicy>(...));
//   logic.Start();
//   ...
//   logic.Stop();   // the step in progress finishes first
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ovra::zenkard::threading {

class IThread {
public:
    virtual ~IThread() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsEnabled() = 0;
    virtual std::optional<std::thread::id> GetThreadId() = 0;
};

// The work of a ControlledThread. OnStart, OnStopRequested and OnStopped run on the caller
// of Start or Stop under the thread's lock; the others on the controlled thread.
class IControlledThreadPolicy {
public:
    virtual ~IControlledThreadPolicy() = default;
    // Before a new thread is created (first start and restart).
    virtual void OnStart() = 0;
    // Before the enabled flag is cleared, with the running thread's id.
    virtual void OnStopRequested(std::thread::id threadId) = 0;
    // After the thread was joined (or the join skipped).
    virtual void OnStopped() = 0;
    // Called again while it returns false and the thread is enabled.
    virtual bool Initialize() = 0;
    // Called again while it returns false and the thread is enabled.
    virtual bool ThreadMain() = 0;
    // After an exception ended the run; null when it was no std::exception.
    virtual void OnException(const std::exception* error) = 0;
    // After the main step finished normally.
    virtual void OnExit() = 0;
};

class ControlledThread : public IThread {
public:
    // Starts nothing; the name only appears in log lines.
    ControlledThread(std::wstring name, const std::shared_ptr<IControlledThreadPolicy>& policy);
    // Stops (and joins) the thread.
    ~ControlledThread() override;
    ControlledThread(const ControlledThread&) = delete;
    ControlledThread& operator=(const ControlledThread&) = delete;

    // Starts the thread, or restarts it after its run ended; does nothing while it runs.
    // Throws std::system_error when the lock cannot be taken.
    void Start() override;
    // Clears the enabled flag and joins; the step in progress finishes first.
    void Stop() override;
    bool IsEnabled() override { return enabled_.load(); }
    // The id of the thread last started; empty before the first start and after a Stop.
    std::optional<std::thread::id> GetThreadId() override;

private:
    void ThreadBody();
    void LogState(const char* site, const wchar_t* format);

    std::mutex mutex_;
    std::unique_ptr<std::thread> thread_;
    std::atomic<bool> enabled_{false};
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> hasThread_{false};  // thread_ holds a thread; read without the lock
    std::wstring name_;
    std::shared_ptr<IControlledThreadPolicy> policy_;
};

}  // namespace ovra::zenkard::threading
