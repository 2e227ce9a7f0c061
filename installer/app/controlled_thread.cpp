/*
 * Runs a policy's steps on a separate thread that can be stopped and started again. Start and Stop
 * change the thread object under one mutex, while the body takes no lock and learns of a stop from
 * the atomic enabled flag. This matters because Stop keeps the mutex while it waits for the body.
 * A run that ends by itself clears the flag but leaves the thread object, so the next Start joins
 * it and takes the restart path.
 */
#include "installer/app/controlled_thread.h"

#include <sstream>

#include "base/text/scope_guard.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard::threading {

namespace {

// The id in decimal, as std::thread::id prints it.
std::wstring IdText(std::thread::id id) {
    std::ostringstream out;
    out << id;
    return DecodeToWString(BinaryStringView(out.str()), Encoding::UTF8);
}

const wchar_t* BoolText(bool value) { return value ? L"true" : L"false"; }

}  // namespace

ControlledThread::ControlledThread(std::wstring name,
                                   const std::shared_ptr<IControlledThreadPolicy>& policy)
    : name_(std::move(name)), policy_(policy) {}

ControlledThread::~ControlledThread() {
    // Normally this leaves no thread object, and the line below has nothing to do.
    Stop();
    // Destroyed from its own thread: that thread cannot be joined, and destroying a
    // joinable std::thread would end the process.
    if (thread_ && thread_->joinable()) thread_->detach();
}

// Reads the thread object, so the caller must hold the mutex. The site is the caller's, which puts
// the line under Start or Stop.
void ControlledThread::LogState(const char* site, const wchar_t* format) {
    const bool enabled = enabled_.load();
    const std::wstring thread = thread_ ? IdText(threadId_.load()) : std::wstring(L"null");
    const std::wstring joinable =
        thread_ ? std::wstring(BoolText(thread_->joinable())) : std::wstring(L"null");
    ZK_LOG_FOR(site, DEBUG, format, name_, std::wstring(BoolText(enabled)), thread, joinable);
}

void ControlledThread::Start() {
    std::lock_guard lock(mutex_);
    LogState(__PRETTY_FUNCTION__,
             L"[%1%] STATE BEFORE START: enabled=%2%, thread=%3%, thread_joinable=%4%");
    const bool enabled = enabled_.load();
    // Both are needed: a cleared flag with a thread object means a run that has ended or was told
    // to.
    if (enabled && thread_) return;

    if (thread_) {
        ZK_LOG_DEBUG(L"[%1%] thread RESTART begin", name_);
        if (std::this_thread::get_id() == thread_->get_id()) {
            ZK_LOG_ERROR(L"[%1%] JOIN IN SAME THREAD (%2%)!!! IT IS VERY STRANGE!!!", name_,
                         IdText(thread_->get_id()));
            // The finished run cannot be joined from itself; it ends on its own.
            thread_->detach();
        } else if (thread_->joinable()) {
            // Replacing a joinable std::thread further down would end the process.
            thread_->join();
        }
        policy_->OnStart();
        // Must precede the thread's creation: a body that finds the flag false skips both loops.
        enabled_.store(true);
        auto thread = std::make_unique<std::thread>([this] { ThreadBody(); });
        threadId_.store(thread->get_id());
        thread_ = std::move(thread);
        hasThread_.store(true);
        ZK_LOG_DEBUG(L"[%1%] thread RESTART end (thread_id: %2%)", name_, IdText(threadId_.load()));
        return;
    }

    ZK_LOG_DEBUG(L"[%1%] thread START begin", name_);
    policy_->OnStart();
    enabled_.store(true);
    auto thread = std::make_unique<std::thread>([this] { ThreadBody(); });
    threadId_.store(thread->get_id());
    thread_ = std::move(thread);
    // Set after the id, because GetThreadId reads this flag first and then the id without the
    // lock.
    hasThread_.store(true);
    ZK_LOG_DEBUG(L"[%1%] thread START end (thread_id: %2%)", name_, IdText(threadId_.load()));
}

void ControlledThread::Stop() {
    std::lock_guard lock(mutex_);
    LogState(__PRETTY_FUNCTION__,
             L"[%1%] STATE BEFORE STOP: enabled=%2%, thread=%3%, thread_joinable=%4%");
    if (!thread_) {
        ZK_LOG_DEBUG(L"[%1%] thread IS ALREADY STOPPED", name_);
        enabled_.store(false);
        return;
    }
    ZK_LOG_DEBUG(L"[%1%] thread STOP begin", name_);
    policy_->OnStopRequested(threadId_.load());
    enabled_.store(false);
    // On its own thread the object is kept, for a later Start or the destructor to deal with.
    if (std::this_thread::get_id() == thread_->get_id()) {
        ZK_LOG_WARNING(L"[%1%] JOIN IN SAME THREAD (%2%)!!!", name_, IdText(thread_->get_id()));
    } else {
        if (thread_->joinable()) thread_->join();
        hasThread_.store(false);
        thread_.reset();
    }
    policy_->OnStopped();
    ZK_LOG_DEBUG(L"[%1%] thread STOP end", name_);
}

std::optional<std::thread::id> ControlledThread::GetThreadId() {
    if (!hasThread_.load()) return std::nullopt;
    return threadId_.load();
}

void ControlledThread::ThreadBody() {
    // Runs last on every path out of the body, so a cleared flag also marks a run that ended by
    // itself.
    auto onExit = ovra::CreateScopeExitAction([this] {
        enabled_.exchange(false);
        ZK_LOG_DEBUG(L"[%1%] thread END", name_);
    });
    try {
        ZK_LOG_DEBUG(L"[%1%] thread RUN", name_);
        while (enabled_.load()) {
            if (policy_->Initialize()) break;
        }
        ZK_LOG_DEBUG(L"[%1%] thread MAIN", name_);
        while (enabled_.load()) {
            if (policy_->ThreadMain()) break;
        }
        ZK_LOG_DEBUG(L"[%1%] thread SOFT EXIT", name_);
        // Also reached when Stop ended a loop, even if the main step never ran.
        policy_->OnExit();
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(L"[%1%] thread running FAIL: %2%", name_, e);
        // Outside the try block: an exception thrown by the policy here would end the process.
        policy_->OnException(&e);
    } catch (...) {
        ZK_LOG_ERROR(L"[%1%] thread running FAIL: %2%", name_, std::wstring(L"UNKNOWN"));
        policy_->OnException(nullptr);
    }
}

}  // namespace ovra::zenkard::threading
