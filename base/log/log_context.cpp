#include "base/log/log_context.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/log/fork_held_log_locks.h"
#include "base/log/logger.h"
#include "base/log/spin_lock.h"
#include "base/process/fork_handler.h"
#include "base/process/process.h"
#include "base/process/thread_name.h"
#include "base/text/context_specific_storage.h"
#include "base/text/session_id.h"
#include "base/values/uuid.h"

namespace ovra {

namespace logging {

int64_t ContinuoslyIncreasingCounterValue() {
    static std::atomic<int64_t> counter{1};
    return counter.fetch_add(1);
}

}  // namespace logging

namespace log {

namespace {

// Boost's hash_combine step in wrapping 64-bit arithmetic.
uint64_t CombineHash(uint64_t seed, uint64_t value) {
    return seed ^ (value + 0x9E3779B9u + (seed << 6) + (seed >> 2));
}

template <class S>
uint64_t TextHash(const S& text) {
    return StringView(text.data(), text.size()).hash();
}

uint64_t UuidHash(const boost::uuids::uuid& uuid) {
    uint64_t h = 0;
    for (const uint8_t byte : uuid) h = CombineHash(h, byte);
    return h;
}

template <class S>
void AssignText(S& target, const S& source) {
    target.assign(source.data(), source.size());
}

// --- The process-wide slot

class GlobalContextHolder : public ForkHandler {
public:
    static GlobalContextHolder& Instance() {
        // Never destroyed: records made while the process shuts down still find it.
        static GlobalContextHolder* const holder = new GlobalContextHolder();
        return *holder;
    }

    GlobalContextHolder() : ForkHandler(kRegisterLater) { Register(); }

    ImmutablePtr<GlobalContext> Get() {
        std::lock_guard lock(mutex_);
        return context_;
    }

    ImmutablePtr<GlobalContext> GetOrCreate() {
        uint64_t generation;
        return GetOrCreate(generation);
    }

    // Also tells the generation of the context returned.
    ImmutablePtr<GlobalContext> GetOrCreate(uint64_t& generation) {
        {
            std::lock_guard lock(mutex_);
            generation = generation_.load(std::memory_order_relaxed);
            if (context_) return context_;
        }
        ImmutablePtr<GlobalContext> created(GlobalContext::New());
        std::lock_guard lock(mutex_);
        if (!context_) {
            context_ = std::move(created);
            generation_.fetch_add(1, std::memory_order_release);
        }
        generation = generation_.load(std::memory_order_relaxed);
        return context_;
    }

    // Refreshes a copy of the context, unless it is still the current one (of the same
    // generation): then a record takes it without the lock. A thread that holds the log's
    // locks for a fork holds the mutex too, or, when the fork could not take it, keeps the
    // copy it has.
    void Refresh(ImmutablePtr<GlobalContext>& copy, uint64_t& generation) {
        if (copy && generation == generation_.load(std::memory_order_acquire)) return;
        if (detail::ForkHoldsLogLocks()) {
            if (lockTakenForFork_) copy = GetOrCreateHeld(generation);
            return;
        }
        copy = GetOrCreate(generation);
    }

    void Set(ImmutablePtr<GlobalContext> context) {
        std::lock_guard lock(mutex_);
        std::swap(context_, context);
        generation_.fetch_add(1, std::memory_order_release);
    }

    // Held across forks (fork_held_log_locks.h), so that a child never finds it held.
    void TakeForFork(detail::ForkDeadline deadline) {
        lockTakenForFork_ = ovra::detail::TakeForFork(mutex_, deadline);
    }
    void GiveBackForFork() {
        if (std::exchange(lockTakenForFork_, false)) mutex_.unlock();
    }

    // A child process shows its own process id.
    void OnAfterForkChild() override {
        auto copy = GlobalContext::Clone(Get());
        copy->pid = Process::CurrentProcessPid();
        Set(ImmutablePtr<GlobalContext>(std::move(copy)));
    }

private:
    // The caller holds the mutex.
    ImmutablePtr<GlobalContext> GetOrCreateHeld(uint64_t& generation) {
        if (!context_) {
            context_ = ImmutablePtr<GlobalContext>(GlobalContext::New());
            generation_.fetch_add(1, std::memory_order_release);
        }
        generation = generation_.load(std::memory_order_relaxed);
        return context_;
    }

    detail::SpinLock mutex_;  // held for a copy or a swap of the pointer
    ImmutablePtr<GlobalContext> context_;
    // Counts the changes of context_; changed under the mutex.
    std::atomic<uint64_t> generation_{1};
    // Whether the fork under way took the mutex; touched by the forking thread only.
    bool lockTakenForFork_ = false;
};

// Made while this library loads, before any thread of the program can fork: made by the first
// record while another thread forks, its registration would wait for that fork's hooks to end,
// and the child would inherit it half made and wait for good when it logs. A failure here is
// met again, and thrown, on first use.
[[maybe_unused]] const bool g_globalContextHolderAtLoad = [] {
    try {
        GlobalContextHolder::Instance();
    } catch (...) {
    }
    return true;
}();

}  // namespace

void detail::TakeGlobalContextLock(ForkDeadline deadline) {
    GlobalContextHolder::Instance().TakeForFork(deadline);
}

void detail::GiveBackGlobalContextLock(bool) { GlobalContextHolder::Instance().GiveBackForFork(); }

namespace {

// --- The per-thread slot

// A thread's context, and the global context as the thread last took it with its
// generation: a record finds both in one look at the slot.
struct ThreadContexts {
    ImmutablePtr<ThreadContext> thread;
    ImmutablePtr<GlobalContext> global;
    uint64_t globalGeneration = 0;
};

// At process exit the key goes away: logging is switched off first, so that no record is
// made from a slot that is being cleared, then the exiting thread's slot is cleared.
struct ThreadContextKey {
    ~ThreadContextKey() { Shutdown(); }
    ContextSpecificPtr<ThreadContexts> slot;
};

ThreadContextKey g_threadContextKey;

ImmutablePtr<ThreadContext>& ThreadSlot() { return g_threadContextKey.slot.GetOrCreate().thread; }

// A context made for another thread is replaced by a copy for this one.
ImmutablePtr<ThreadContext> AdaptToThisThread(ImmutablePtr<ThreadContext> context) {
    if (!context || context->threadId == Process::CurrentProcessTid()) return context;
    auto copy = ThreadContext::Clone(context);
    copy->threadId = Process::CurrentProcessTid();
    const std::wstring name = GetCurrentThreadName();
    copy->threadName.assign(name.data(), name.size());
    return ImmutablePtr<ThreadContext>(std::move(copy));
}

}  // namespace

// --- GlobalContext

GlobalContext::GlobalContext() : pid(Process::CurrentProcessPid()) {}

GlobalContext::GlobalContext(const GlobalContext& other) : pid(other.pid), label(other.label) {}

ImmutablePtr<GlobalContext> GlobalContext::Get() { return GlobalContextHolder::Instance().Get(); }

ImmutablePtr<GlobalContext> GlobalContext::GetOrCreate() {
    return GlobalContextHolder::Instance().GetOrCreate();
}

void GlobalContext::Set(ImmutablePtr<GlobalContext> context) {
    GlobalContextHolder::Instance().Set(std::move(context));
}

std::unique_ptr<GlobalContext> GlobalContext::New() { return std::make_unique<GlobalContext>(); }

std::unique_ptr<GlobalContext> GlobalContext::Clone(const ImmutablePtr<GlobalContext>& context) {
    return context ? std::make_unique<GlobalContext>(*context) : New();
}

std::unique_ptr<GlobalContext> GlobalContext::CloneCurrent() { return Clone(Get()); }

void GlobalContext::Freeze() {
    hash = Hash();
    frozen = true;
}

uint64_t GlobalContext::Hash() const {
    if (frozen) return hash;
    return CombineHash(static_cast<uint64_t>(pid), TextHash(label));
}

bool GlobalContext::operator==(const GlobalContext& other) const {
    return pid == other.pid && label == other.label;
}

// --- ThreadContext

ThreadContext::ThreadContext() : threadId(Process::CurrentProcessTid()) {
    const std::wstring name = GetCurrentThreadName();
    threadName.assign(name.data(), name.size());
}

ThreadContext::ThreadContext(const ThreadContext& other)
    : threadId(other.threadId),
      auxiliaryId(other.auxiliaryId),
      auxiliaryCode(other.auxiliaryCode),
      operationNumber(other.operationNumber),
      uuid(other.uuid),
      requestUuid(other.requestUuid),
      sessionId(other.sessionId),
      methodName(other.methodName),
      callNumber(other.callNumber),
      auxiliaryText1(other.auxiliaryText1),
      auxiliaryText2(other.auxiliaryText2),
      auxiliaryFlag(other.auxiliaryFlag),
      auxiliaryName(other.auxiliaryName),
      threadName(other.threadName) {}

ImmutablePtr<ThreadContext> ThreadContext::Get() {
    if (auto* slot = g_threadContextKey.slot.get()) return slot->thread;
    return {};
}

ImmutablePtr<ThreadContext> ThreadContext::GetOrCreate() {
    ImmutablePtr<ThreadContext>& slot = ThreadSlot();
    if (!slot) slot = ImmutablePtr<ThreadContext>(New());
    return slot;
}

std::unique_ptr<ThreadContext> ThreadContext::New() { return std::make_unique<ThreadContext>(); }

std::unique_ptr<ThreadContext> ThreadContext::Clone(const ImmutablePtr<ThreadContext>& context) {
    return context ? std::make_unique<ThreadContext>(*context) : New();
}

std::unique_ptr<ThreadContext> ThreadContext::CloneCurrent() { return Clone(Get()); }

void ThreadContext::Set(ImmutablePtr<ThreadContext> context) {
    SetWithThreadId(AdaptToThisThread(std::move(context)));
}

void ThreadContext::SetWithThreadId(ImmutablePtr<ThreadContext> context) {
    ThreadSlot() = std::move(context);
}

ThreadContextScope ThreadContext::SetScoped(ImmutablePtr<ThreadContext> context) {
    return SetScopedWithThreadId(AdaptToThisThread(std::move(context)));
}

ThreadContextScope ThreadContext::SetScopedWithThreadId(ImmutablePtr<ThreadContext> context) {
    ImmutablePtr<ThreadContext>& slot = ThreadSlot();
    ThreadContextScope scope(std::move(slot));
    slot = std::move(context);
    return scope;
}

ThreadContextScope ThreadContext::Save() { return ThreadContextScope(Get()); }

ThreadContextScope ThreadContext::SetScopedWithMethodName(
    const boost::optional<boost::uuids::uuid>& requestUuid, StringView methodName,
    long callNumber) {
    const ImmutablePtr<ThreadContext> current = Get();
    if (current && !current->methodName.empty()) return ThreadContextScope();
    auto copy = Clone(current);
    copy->methodName.assign(methodName.data(), methodName.size());
    copy->callNumber = callNumber;
    copy->requestUuid = requestUuid;
    return SetScopedWithThreadId(ImmutablePtr<ThreadContext>(std::move(copy)));
}

void ThreadContext::SetUuid(const StringView& text) { uuid = TryUUIDFromString(text); }

void ThreadContext::SetRequestUuid(const StringView& text) {
    requestUuid = TryUUIDFromString(text);
}

void ThreadContext::SetSessionId(const StringView& text) {
    if (text.size() == 39) {
        sessionId.assign(text.data(), text.size());
    } else {
        sessionId.clear();
    }
}

void ThreadContext::HashAndSetSessionId(const StringView& sid) {
    SetSessionId(HashSidSecretPart(sid));
}

void ThreadContext::Freeze() {
    hash = Hash();
    frozen = true;
}

uint64_t ThreadContext::Hash() const {
    if (frozen) return hash;
    uint64_t h = static_cast<uint64_t>(threadId);
    h = CombineHash(h, static_cast<uint64_t>(auxiliaryId));
    h = CombineHash(h, auxiliaryCode);
    h = CombineHash(h, static_cast<uint64_t>(operationNumber));
    if (uuid) h = CombineHash(h, UuidHash(*uuid));
    if (requestUuid) h = CombineHash(h, UuidHash(*requestUuid));
    h = CombineHash(h, TextHash(sessionId));
    h = CombineHash(h, TextHash(methodName));
    h = CombineHash(h, static_cast<uint64_t>(callNumber));
    h = CombineHash(h, TextHash(auxiliaryText1));
    h = CombineHash(h, TextHash(auxiliaryText2));
    h = CombineHash(h, auxiliaryFlag);
    h = CombineHash(h, TextHash(auxiliaryName));
    h = CombineHash(h, TextHash(threadName));
    return h;
}

bool ThreadContext::operator==(const ThreadContext& other) const {
    return threadId == other.threadId && auxiliaryId == other.auxiliaryId &&
           auxiliaryCode == other.auxiliaryCode && operationNumber == other.operationNumber &&
           uuid == other.uuid && requestUuid == other.requestUuid && sessionId == other.sessionId &&
           methodName == other.methodName && callNumber == other.callNumber &&
           auxiliaryText1 == other.auxiliaryText1 && auxiliaryText2 == other.auxiliaryText2 &&
           auxiliaryFlag == other.auxiliaryFlag && auxiliaryName == other.auxiliaryName &&
           threadName == other.threadName;
}

// --- Both contexts of a record

namespace detail {

void GetOrCreateContexts(ImmutablePtr<GlobalContext>& global, ImmutablePtr<ThreadContext>& thread) {
    ThreadContexts& slot = g_threadContextKey.slot.GetOrCreate();
    if (!slot.thread) slot.thread = ImmutablePtr<ThreadContext>(ThreadContext::New());
    GlobalContextHolder::Instance().Refresh(slot.global, slot.globalGeneration);
    global = slot.global;
    thread = slot.thread;
}

}  // namespace detail

// --- ThreadContextScope

ThreadContextScope::ThreadContextScope(ImmutablePtr<ThreadContext> context)
    : context_(std::move(context)), active_(true) {}

ThreadContextScope::ThreadContextScope(ThreadContextScope&& other) noexcept
    : context_(std::move(other.context_)), active_(std::exchange(other.active_, false)) {
    other.context_.reset();
}

ThreadContextScope& ThreadContextScope::operator=(ThreadContextScope&& other) noexcept {
    if (this != &other) {
        context_ = std::move(other.context_);
        other.context_.reset();
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

ThreadContextScope::~ThreadContextScope() {
    if (!active_) return;
    try {
        ThreadSlot() = std::move(context_);
    } catch (...) {
    }
}

// --- RoamingThreadContext

RoamingThreadContext::RoamingThreadContext() : context_(ThreadContext::Get()) {}

RoamingThreadContext::RoamingThreadContext(ImmutablePtr<ThreadContext> context)
    : context_(std::move(context)) {}

ThreadContextScope RoamingThreadContext::SetScoped() {
    context_ = AdaptToThisThread(context_);
    return ThreadContext::SetScopedWithThreadId(context_);
}

}  // namespace log
}  // namespace ovra
