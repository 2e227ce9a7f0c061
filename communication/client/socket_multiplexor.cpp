#include "communication/client/socket_multiplexor.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "base/files/fd_poll.h"
#include "base/process/fork_handler.h"
#include "communication/async_http/socket_pair.h"

namespace ovra::communication {

namespace {

struct Registration {
    SocketMultiplexor::SocketData data;
    // Took part in the current poll cycle, so its deadline may be tested.
    bool included = false;
    // Already told of the event of the descriptor being dispatched.
    bool dispatched = false;
    // Every handle's weak pointer expires when the registration leaves.
    std::shared_ptr<EmptyType> alive;
};

// Keyed by descriptor, ascending; a multimap inserts after the equal keys, so the
// registrations of one descriptor keep the order of Add.
using Registrations = std::multimap<int, Registration>;

}  // namespace

class SocketMultiplexor::Impl : public ForkHandler {
public:
    Impl() : ForkHandler(kRegisterLater) { Register(); }
    ~Impl() override;

    SocketHandle Add(SocketData data);
    void Remove(const SocketHandle& handle);
    void StartOrSignal();
    void Stop();
    bool InExecutionContext() const { return threadId_.load() == ::pthread_self(); }

    void OnBeforeFork() override;
    void OnAfterForkParent() override { Resume(); }
    void OnAfterForkChild() override;

private:
    static SocketHandle MakeHandle(Registrations::iterator position) {
        return SocketHandle{position->first, &position->second, position->second.alive};
    }

    void Run(SocketPair* wakeup);
    int PreparePoll(FDPoll& poll, int wakeupFd);
    void Dispatch(const FDPoll& poll, int wakeupFd, SocketPair& wakeup);
    void DispatchDescriptor(int fd, int ready);
    void FireDeadlines(const DateTime& now);
    void HandlePollFailure(const FDPoll& poll);
    void Resume();
    // Starts the loop with the state lock held; the caller has made sure it is not running.
    void StartLocked();
    // Whether a loop may start now, with the state lock held: none is there, not even one
    // told to stop and not yet joined, and no fork or Stop is under way.
    bool MayStartLocked() const { return !suspended_ && stoppers_ == 0 && !thread_.joinable(); }
    // Waits with the state lock held until the loop, told to stop, has left; false when it
    // cannot leave before the fork under way ends: a callback of it forks as well.
    bool AwaitLoopEndForFork();

    std::thread thread_;
    std::mutex stateMutex_;
    std::unique_ptr<SocketPair> wakeup_;
    // Read by the loop once per cycle without the lock; the wake-up byte makes it look.
    std::atomic<bool> running_{false};
    bool suspended_ = false;
    // Set in a fork child whose loop did not come along: a child of a threaded process may
    // run only async-signal-safe code until it execs, so the loop starts again on the
    // child's first use of the multiplexor instead of in the fork hook.
    bool startOnUse_ = false;
    // Set before a fork, until the hooks after it, when the loop was left running in a
    // callback that waits to fork itself.
    bool parkedForFork_ = false;
    // The Stop calls waiting for the loop to leave: no loop starts meanwhile, and one parked
    // for a fork is not taken up again after it.
    int stoppers_ = 0;
    // Whether the loop has left, noted by the loop itself as its last step.
    std::mutex endMutex_;
    std::condition_variable ended_;
    bool loopEnded_ = true;

    std::mutex registrationsMutex_;
    bool changed_ = false;
    Registrations registrations_;
    // Compared without a lock by InExecutionContext.
    std::atomic<pthread_t> threadId_{0};
};

SocketMultiplexor::SocketData::SocketData(const SocketData& other)
    : fd(other.fd),
      events(other.events),
      onEvent(other.onEvent),
      onError(other.onError),
      timeout(other.timeout) {}

SocketMultiplexor::Impl::~Impl() {
    Stop();
    Unregister();
    std::lock_guard<std::mutex> lock(stateMutex_);
    wakeup_.reset();
}

SocketMultiplexor::SocketHandle SocketMultiplexor::Impl::Add(SocketData data) {
    SocketHandle handle;
    {
        std::lock_guard<std::mutex> lock(registrationsMutex_);
        const int fd = data.fd;
        auto position = registrations_.emplace(
            fd, Registration{std::move(data), false, false, std::make_shared<EmptyType>()});
        changed_ = true;
        handle = MakeHandle(position);
    }
    StartOrSignal();
    return handle;
}

void SocketMultiplexor::Impl::Remove(const SocketHandle& handle) {
    bool any;
    {
        std::lock_guard<std::mutex> lock(registrationsMutex_);
        if (handle.token.expired()) return;
        // A live token may belong to a registration that a poll failure has already taken
        // out; only a position still among the registrations is erased.
        auto [first, last] = registrations_.equal_range(handle.fd);
        for (auto it = first; it != last; ++it) {
            if (&it->second != handle.position) continue;
            registrations_.erase(it);
            changed_ = true;
            break;
        }
        any = !registrations_.empty();
    }
    if (InExecutionContext()) return;
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (running_) {
        if (wakeup_) wakeup_->Signal();
    } else if (startOnUse_ && any && MayStartLocked()) {
        StartLocked();
    }
}

void SocketMultiplexor::Impl::StartOrSignal() {
    if (InExecutionContext()) return;
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (running_) {
        wakeup_->Signal();
        return;
    }
    if (MayStartLocked()) StartLocked();
}

void SocketMultiplexor::Impl::StartLocked() {
    startOnUse_ = false;
    wakeup_.reset();
    wakeup_ = std::make_unique<SocketPair>();
    running_ = true;
    {
        std::lock_guard<std::mutex> lock(endMutex_);
        loopEnded_ = false;
    }
    try {
        // The pair is handed over here: Stop holds the state lock while it joins.
        thread_ = std::thread([this, wakeup = wakeup_.get()] { Run(wakeup); });
    } catch (...) {
        running_ = false;
        {
            std::lock_guard<std::mutex> lock(endMutex_);
            loopEnded_ = true;
        }
        wakeup_.reset();
        throw;
    }
}

void SocketMultiplexor::Impl::Stop() {
    if (InExecutionContext()) return;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (!thread_.joinable()) return;
        ++stoppers_;
        running_ = false;
        if (wakeup_) wakeup_->Signal();
    }
    {
        // Without the state lock: a callback that forks takes it in the hook before its fork,
        // and a loop parked for another thread's fork leaves only once that fork is over.
        std::unique_lock<std::mutex> lock(endMutex_);
        ended_.wait(lock, [this] { return loopEnded_; });
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    --stoppers_;
    // Joined here, or by a fork's hook that came first.
    if (thread_.joinable()) thread_.join();
    wakeup_.reset();
}

void SocketMultiplexor::Impl::OnBeforeFork() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    suspended_ = true;
    // Forking from a callback: the loop is this very thread and goes on using its wake-up
    // pair in both processes, so the pair must stay.
    if (InExecutionContext()) return;
    // Running, or told to stop by a Stop that waits for it to leave.
    if (thread_.joinable()) {
        running_ = false;
        if (wakeup_) wakeup_->Signal();
        if (!AwaitLoopEndForFork()) {
            parkedForFork_ = true;
            return;
        }
        thread_.join();
    }
    wakeup_.reset();
}

bool SocketMultiplexor::Impl::AwaitLoopEndForFork() {
    std::unique_lock<std::mutex> lock(endMutex_);
    while (!ended_.wait_for(lock, std::chrono::milliseconds(10), [this] { return loopEnded_; })) {
        // That callback waits for this fork to end before it forks itself; joining the
        // loop would wait for ever.
        if (ovra::detail::IsWaitingToFork(thread_.native_handle())) return false;
    }
    return true;
}

void SocketMultiplexor::Impl::OnAfterForkChild() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    suspended_ = false;
    // A Stop waiting for the loop in the parent may have held these at the fork, on a thread
    // the child does not have; so does any count of its waiters.
    stoppers_ = 0;
    new (&endMutex_) std::mutex();
    new (&ended_) std::condition_variable();
    if (std::exchange(parkedForFork_, false)) {
        // The loop did not come along, and its wake-up pair is the parent's loop's.
        thread_.detach();
        wakeup_.reset();
    }
    // A loop that forked from its own callback goes on in the child as its only thread.
    if (!running_) startOnUse_ = true;
}

void SocketMultiplexor::Impl::Resume() {
    bool running;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        suspended_ = false;
        // The parked loop never saw the stop: it waited inside its callback meanwhile. A Stop
        // made meanwhile holds: it waits for the loop to leave.
        if (std::exchange(parkedForFork_, false) && stoppers_ == 0) running_ = true;
        running = running_;
    }
    if (running) return;
    bool any;
    {
        std::lock_guard<std::mutex> lock(registrationsMutex_);
        any = !registrations_.empty();
    }
    if (any) StartOrSignal();
}

// The wake-up pair lives until Stop has joined this thread.
void SocketMultiplexor::Impl::Run(SocketPair* wakeup) {
    threadId_ = ::pthread_self();
    while (running_) {
        FDPoll poll;
        const int timeout = PreparePoll(poll, wakeup->ReadFd());
        const int n = poll.Wait(timeout);
        if (n > 0) {
            Dispatch(poll, wakeup->ReadFd(), *wakeup);
        } else if (n == 0) {
            FireDeadlines(DateTime::Now());
        } else {
            HandlePollFailure(poll);
        }
    }
    threadId_ = 0;
    {
        std::lock_guard<std::mutex> lock(endMutex_);
        loopEnded_ = true;
    }
    ended_.notify_all();
}

int SocketMultiplexor::Impl::PreparePoll(FDPoll& poll, int wakeupFd) {
    poll.AddFileDescriptor(wakeupFd, FDPoll::Readable);
    std::optional<DateTime> earliest;
    std::lock_guard<std::mutex> lock(registrationsMutex_);
    for (auto it = registrations_.begin(); it != registrations_.end();) {
        const int fd = it->first;
        int events = 0;
        for (; it != registrations_.end() && it->first == fd; ++it) {
            Registration& registration = it->second;
            events |= registration.data.events;
            registration.included = true;
            const auto& timeout = registration.data.timeout;
            if (timeout && timeout->first.IsValid() && (!earliest || timeout->first < *earliest)) {
                earliest = timeout->first;
            }
        }
        poll.AddFileDescriptor(fd, events);
    }
    if (!earliest || earliest->IsPosInfinity()) return -1;
    if (earliest->IsNegInfinity()) return 0;
    const int64_t micros = earliest->Ticks() - DateTime::Now().Ticks();
    if (micros <= 0) return 0;
    // Rounded up: waking a little early would only poll again at once until it is due.
    const int64_t millis = (micros + 999) / 1000;
    return millis > INT_MAX ? INT_MAX : static_cast<int>(millis);
}

void SocketMultiplexor::Impl::Dispatch(const FDPoll& poll, int wakeupFd, SocketPair& wakeup) {
    const DateTime now = DateTime::Now();
    for (auto [fd, ready] : poll.GetPolledDescriptors()) {
        // A hang-up or an invalid descriptor has no bit of its own; told as an error, its
        // registrations can end instead of the poll returning at once forever.
        if (ready == 0) ready = FDPoll::Failed;
        if (fd == wakeupFd) {
            bool registered;
            {
                std::lock_guard<std::mutex> lock(registrationsMutex_);
                registered = registrations_.count(fd) != 0;
            }
            if (!registered) {
                wakeup.Drain();
                continue;
            }
        }
        DispatchDescriptor(fd, ready);
    }
    FireDeadlines(now);
}

void SocketMultiplexor::Impl::DispatchDescriptor(int fd, int ready) {
    std::unique_lock<std::mutex> lock(registrationsMutex_);
    auto [first, last] = registrations_.equal_range(fd);
    for (auto it = first; it != last; ++it) it->second.dispatched = false;
    auto it = first;
    while (it != registrations_.end() && it->first == fd) {
        Registration& registration = it->second;
        if (registration.dispatched || ((registration.data.events | FDPoll::Failed) & ready) == 0) {
            ++it;
            continue;
        }
        SocketData copy = registration.data;
        const SocketHandle handle = MakeHandle(it);
        registration.dispatched = true;
        changed_ = false;
        lock.unlock();
        const bool keep = copy.onEvent ? copy.onEvent(ready, handle, copy) : false;
        lock.lock();
        const bool changedMeanwhile = changed_;
        if (!handle.token.expired()) {
            if (!keep || copy.fd != fd) {
                it = registrations_.erase(it);
            } else {
                registration.data = std::move(copy);
                // An event in this cycle spares the registration its deadline test.
                registration.included = false;
                ++it;
            }
        } else {
            // Removed by the callback: `it` is gone with it.
            it = registrations_.lower_bound(fd);
            continue;
        }
        // Registrations added or removed by the callback: look the descriptor up again.
        if (changedMeanwhile) it = registrations_.lower_bound(fd);
    }
}

void SocketMultiplexor::Impl::FireDeadlines(const DateTime& now) {
    std::unique_lock<std::mutex> lock(registrationsMutex_);
    auto it = registrations_.begin();
    while (it != registrations_.end()) {
        Registration& registration = it->second;
        const auto& timeout = registration.data.timeout;
        if (!registration.included || !timeout || !timeout->first.IsValid() ||
            now < timeout->first) {
            ++it;
            continue;
        }
        const int fd = it->first;
        const SocketHandle handle = MakeHandle(it);
        auto callback = timeout->second;
        lock.unlock();
        if (callback) callback(handle);
        lock.lock();
        if (!handle.token.expired()) {
            it = registrations_.erase(it);
        } else {
            it = registrations_.lower_bound(fd);
        }
    }
}

void SocketMultiplexor::Impl::HandlePollFailure(const FDPoll& poll) {
    const int error = poll.GetLastError();
    const std::wstring text = poll.GetLastErrorDescription();
    Registrations taken;
    {
        std::lock_guard<std::mutex> lock(registrationsMutex_);
        taken.swap(registrations_);
        changed_ = true;
    }
    for (auto it = taken.begin(); it != taken.end(); ++it) {
        const auto& onError = it->second.data.onError;
        if (onError) onError(MakeHandle(it), error, text);
    }
}

SocketMultiplexor::SocketMultiplexor() : impl_(std::make_unique<Impl>()) {}

SocketMultiplexor::~SocketMultiplexor() = default;

SocketMultiplexor::SocketHandle SocketMultiplexor::Add(SocketData data) {
    return impl_->Add(std::move(data));
}

void SocketMultiplexor::Remove(SocketHandle handle) { impl_->Remove(handle); }

void SocketMultiplexor::StartOrSignal() { impl_->StartOrSignal(); }

void SocketMultiplexor::Stop() { impl_->Stop(); }

bool SocketMultiplexor::InExecutionContext() const { return impl_->InExecutionContext(); }

}  // namespace ovra::communication
