#include "base/process/resizable_thread_manager.h"

#include <atomic>
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <utility>

#include "base/http/session.h"
#include "base/process/process.h"
#include "base/process/thread_name.h"
#include "base/text/scope_guard.h"

namespace ovra {

class ResizableThreadManager::Impl {
public:
    explicit Impl(std::wstring name) : name_(std::move(name)) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        for (auto& worker : threads_) {
            if (worker.thread->joinable()) worker.thread->detach();
        }
    }

    void Init(std::function<void()> work, ThreadPoolEventHandler* handler) {
        work_ = std::move(work);
        handler_ = handler;
    }

    void SetThreadCount(unsigned long count) {
        std::unique_lock<std::mutex> state(stateLock_);
        if (count != 0) SetTerminated(false);
        if (count == count_) return;
        // 32-bit arithmetic: the difference of two counts that each fit the pool.
        pending_ += static_cast<std::int32_t>(count) - static_cast<std::int32_t>(count_);
        count_ = count;
        // A new worker that stops the pool at once finds itself listed.
        std::lock_guard<std::mutex> joins(joinLock_);
        threads_.remove_if([](const Worker& worker) { return worker.joined; });
        for (std::int32_t i = 0; i < pending_.load(); ++i) {
            auto thread = std::make_unique<boost::thread>([this] { Work(); });
            const auto id = thread->get_id();
            threads_.push_back(Worker{std::move(thread), id});
        }
    }

    unsigned long ThreadCount() const {
        std::lock_guard<std::mutex> state(stateLock_);
        return static_cast<unsigned long>(static_cast<long>(count_) - pending_.load());
    }

    std::set<int> ThreadIDs() const {
        std::lock_guard<std::mutex> state(stateLock_);
        return threadIds_;
    }

    void SetTerminated(bool terminated) {
        std::lock_guard<std::mutex> guard(terminateLock_);
        terminated_ = terminated;
    }

    bool IsTerminated() const {
        std::lock_guard<std::mutex> guard(terminateLock_);
        return terminated_;
    }

    // Every call returns, from whichever thread and however many at once. A worker stopping
    // its own pool ends once its work function returns; a later Stop from elsewhere joins
    // it. A worker's call leaves out the workers that are stopping too: each would wait for
    // the other. One caller joins a thread; the others wait until it has.
    void Stop() {
        SetTerminated(true);
        const auto self = boost::this_thread::get_id();
        std::unique_lock<std::mutex> lock(joinLock_);
        Worker* own = nullptr;
        for (auto& worker : threads_) {
            if (!worker.joined && worker.id == self) own = &worker;
        }
        if (own) {
            own->stopping = true;
            joinChanged_.notify_all();
        }
        for (auto& worker : threads_) {
            if (&worker == own) continue;
            for (;;) {
                if (worker.joined || (own && worker.stopping)) break;
                if (!worker.joining) {
                    worker.joining = true;
                    lock.unlock();
                    worker.thread->join();
                    lock.lock();
                    worker.joining = false;
                    worker.joined = true;
                    joinChanged_.notify_all();
                    break;
                }
                joinChanged_.wait(lock);
            }
        }
    }

    void WaitForResized() {
        std::unique_lock<std::mutex> state(stateLock_);
        changed_.wait(state, [this] { return pending_.load() == 0; });
    }

private:
    // A started thread and how far Stop calls have got with it, under joinLock_.
    struct Worker {
        std::unique_ptr<boost::thread> thread;
        boost::thread::id id;
        bool stopping = false;  // inside its own Stop
        bool joining = false;   // a Stop joins it now
        bool joined = false;
    };

    void Work() {
        SetCurrentThreadName(StringView(name_.empty() ? std::wstring(L"ThreadPool") : name_));
        Session::Set(L"RPC_PERMISSION", L"yes");
        const int tid = Process::CurrentProcessTid();
        {
            std::lock_guard<std::mutex> state(stateLock_);
            // The target shrank before this thread got going: it never counts as a worker.
            if (pending_.load() <= 0) return;
            --pending_;
            threadIds_.insert(tid);
        }
        auto removeId = CreateScopeExitAction([this, tid] {
            std::lock_guard<std::mutex> state(stateLock_);
            threadIds_.erase(tid);
        });
        changed_.notify_all();
        if (handler_) handler_->OnThreadStart();

        bool departing = false;
        while (!IsTerminated()) {
            work_();
            if (pending_.load() < 0) {
                std::lock_guard<std::mutex> state(stateLock_);
                if (pending_.load() < 0) {
                    ++pending_;
                    departing = true;
                }
            }
            if (departing) break;
        }
        if (!departing) {
            // Left without being asked to: one worker is now missing from the target.
            std::lock_guard<std::mutex> state(stateLock_);
            ++pending_;
        }
        changed_.notify_all();
        if (handler_) handler_->OnThreadStop();
    }

    std::wstring name_;
    std::function<void()> work_;
    ThreadPoolEventHandler* handler_ = nullptr;
    std::list<Worker> threads_;
    // Guards the list's entries (and its changes) against Stop calls on other threads.
    std::mutex joinLock_;
    std::condition_variable joinChanged_;
    std::set<int> threadIds_;
    bool terminated_ = false;
    mutable std::mutex terminateLock_;
    mutable std::mutex stateLock_;
    std::condition_variable changed_;
    unsigned long count_ = 0;
    std::atomic<std::int32_t> pending_{0};
};

ResizableThreadManager::ResizableThreadManager(std::wstring name)
    : impl_(std::make_unique<Impl>(std::move(name))) {}

ResizableThreadManager::~ResizableThreadManager() = default;

void ResizableThreadManager::Init(std::function<void()> work, ThreadPoolEventHandler* handler) {
    impl_->Init(std::move(work), handler);
}

void ResizableThreadManager::SetThreadCount(unsigned long count) { impl_->SetThreadCount(count); }

unsigned long ResizableThreadManager::ThreadCount() const { return impl_->ThreadCount(); }

std::set<int> ResizableThreadManager::ThreadIDs() const { return impl_->ThreadIDs(); }

void ResizableThreadManager::Terminate() { impl_->SetTerminated(true); }

bool ResizableThreadManager::IsTerminated() const { return impl_->IsTerminated(); }

void ResizableThreadManager::Stop() { impl_->Stop(); }

void ResizableThreadManager::WaitForResized() { impl_->WaitForResized(); }

}  // namespace ovra
