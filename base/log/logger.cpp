#include "base/log/logger.h"

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>

#include "base/config/config.h"
#include "base/http/statistics.h"
#include "base/log/default_pipeline.h"
#include "base/log/delivery_scope.h"
#include "base/log/log_context.h"
#include "base/log/log_level_checker.h"
#include "base/log/log_record.h"
#include "base/process/fork_handler.h"
#include "base/process/process.h"
#include "base/process/quick_exit.h"
#include "base/process/thread_initializer.h"
#include "base/process/thread_name.h"
#include "base/text/context_specific_storage.h"

namespace ovra::log {

namespace {

constinit std::atomic<bool> g_shutdown{false};

// The statistics unit type of warning and error records.
constexpr int32_t kLogErrorUnitType = 18;

// Each thread's own pipeline and filter, created empty on the thread's first use, and the
// global pipeline as the thread last took it, with that pipeline's generation. The taken
// one is a weak reference: a replaced pipeline is not kept alive by the threads that logged
// into it.
struct ThreadLogState {
    ThreadPipelinePair pair;
    uint64_t globalGeneration = 0;
    std::weak_ptr<Pipeline> global;
};

ContextSpecificPtr<ThreadLogState> g_threadState;

ThreadLogState& ThreadState() { return g_threadState.GetOrCreate(); }

ThreadPipelinePair& PipelineSlot() { return ThreadState().pair; }

void FeedStatistics(const LogRecord& record) {
    const int type = record.MessageType();
    if (type != Warning && type != Error) return;
    stats::StatisticUnit unit(static_cast<stats::UnitType>(kLogErrorUnitType), record.Timestamp(),
                              0);
    unit.field32 = type == Warning ? 1
                                   : 2 + 2 * int32_t{record.IsFatalError()} +
                                         int32_t{record.IsExternalAccessError()};
    const auto& context = record.GetThreadContext();
    unit.field64 = context ? context->auxiliaryId : 0;
    stats::AddUnit(unit);
}

// Threads started through the library log into their creator's pipeline with a copy of its
// thread context; both are restored when the work ends.
using HandOverScopes = std::pair<ThreadContextScope, ThreadPipelineScope>;
ContextSpecificPtr<HandOverScopes> g_handOverScopes;

std::function<void()> StartHandOver() {
    Logger::Instance();
    ThreadPipelinePair pair;
    try {
        pair = PipelineSlot();
    } catch (...) {
    }
    return [pair = std::move(pair), context = ThreadContext::Get()] {
        try {
            // Scopes of an earlier hand-over to this thread restore its own state first, so
            // that the new scopes bring back what the thread had before any hand-over.
            g_handOverScopes.reset(nullptr);
            auto copy = ThreadContext::Clone(context);
            copy->threadId = Process::CurrentProcessTid();
            const std::wstring name = GetCurrentThreadName();
            copy->threadName.assign(name.data(), name.size());
            const auto current = ThreadContext::Get();
            copy->operationNumber = current && current->operationNumber != 0
                                        ? current->operationNumber
                                        : logging::ContinuoslyIncreasingCounterValue();
            auto contextScope = ThreadContext::SetScopedWithThreadId(ImmutablePtr(std::move(copy)));
            ThreadPipelineScope pipelineScope(std::exchange(PipelineSlot(), pair));
            g_handOverScopes.reset(
                new HandOverScopes(std::move(contextScope), std::move(pipelineScope)));
        } catch (...) {
            // Logging never keeps work from starting; the thread keeps its own state.
        }
    };
}

std::function<void()> EndHandOver() {
    // Destroying the pair restores the pipeline first, then the context.
    return [] {
        try {
            g_handOverScopes.reset(nullptr);
        } catch (...) {
        }
    };
}

ThreadInitializer::Registrator g_handOverRegistration(StartHandOver, EndHandOver);

// The settings that choose the application-data folder, and so the default pipeline's files.
const wchar_t kFollowFolderCallback[] = L"ovra.log.default-pipeline-folder";
const wchar_t kDataFolderKey[] = L"Ядро.Сервер приложений.КаталогДанных";
const wchar_t kStartFolderKey[] = L"КаталогЗапуска";

// The logger exists from library load, so the default pipeline is there before the first
// record.
const bool g_loggerAtLoad = (Logger::Instance(), true);

}  // namespace

// --- ThreadPipelineScope

ThreadPipelineScope::ThreadPipelineScope(ThreadPipelineScope&& other) noexcept
    : pair_(std::move(other.pair_)), active_(std::exchange(other.active_, false)) {}

ThreadPipelineScope& ThreadPipelineScope::operator=(ThreadPipelineScope&& other) noexcept {
    if (this != &other) {
        pair_ = std::move(other.pair_);
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

ThreadPipelineScope::~ThreadPipelineScope() {
    if (!active_) return;
    try {
        PipelineSlot() = std::move(pair_);
    } catch (...) {
    }
}

// --- Logger

Logger& Logger::Instance() {
    static Logger* const instance = new Logger();
    return *instance;
}

Logger::Logger() {
    // Building the default pipeline reads settings; what that raises must not ask for the
    // logger that is being made.
    detail::DeliveryScope building(*this);
    ResetGlobalPipeline();
    OnQuickExit(&Logger::LoggerQuickExit);
    std::atexit(&Logger::LoggerQuickExit);
    try {
        // Built at load, the default pipeline names the folder of that moment: it follows a
        // program that chooses its data folder later.
        Config::Instance().AddCallBack(
            kFollowFolderCallback, {kDataFolderKey, kStartFolderKey},
            [this](const std::set<std::wstring>&) { RebuildDefaultGlobalPipeline(); });
    } catch (...) {
        // Without the callback the pipeline stays where it was built.
    }
}

void Logger::LogMessage(LogRecord record) noexcept {
    if (record.IsEmpty() || detail::HoldWhileDelivering(record)) return;
    Deliver(std::move(record));
}

void Logger::Deliver(LogRecord&& record) noexcept {
    detail::DeliveryScope delivering(*this);
    Route(std::move(record));
}

void Logger::Route(LogRecord&& record) noexcept {
    try {
        FeedStatistics(record);
    } catch (...) {
    }
    try {
        detail::CurrentLogLevelChecker().OnRecord(record);
    } catch (...) {
    }
    if (auto pipeline = SelectThreadPipeline(record)) {
        try {
            pipeline->Send(std::move(record));
        } catch (...) {
        }
    }
}

std::shared_ptr<Pipeline> Logger::SelectThreadPipeline(const LogRecord& record) noexcept {
    try {
        ThreadLogState& state = ThreadState();
        const ThreadPipelinePair& pair = state.pair;
        if (pair.first) {
            bool accepted = true;
            if (pair.second) {
                try {
                    accepted = pair.second(record);
                } catch (...) {
                    accepted = false;
                }
            }
            if (accepted) return pair.first;
        }
        // The pipeline this thread took last, while it is still the global one: a record
        // then needs no lock. One replaced meanwhile counts as taken before the change.
        if (state.globalGeneration == globalGeneration_.load(std::memory_order_acquire)) {
            if (auto pipeline = state.global.lock()) return pipeline;
        }
        uint64_t generation = 0;
        auto pipeline = GetGlobalPipeline(generation);
        state.globalGeneration = generation;
        state.global = pipeline;
        return pipeline;
    } catch (...) {
    }
    return GetGlobalPipeline();
}

void Logger::ResetGlobalPipeline() noexcept {
    std::shared_ptr<Pipeline> fresh;
    try {
        fresh = CreateDefaultGlobalPipeline();
    } catch (...) {
        fresh = std::make_shared<Pipeline>();
    }
    std::shared_ptr<Pipeline> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(globalPipeline_, std::move(fresh));
        globalPipelineSet_ = false;
        globalGeneration_.fetch_add(1, std::memory_order_release);
    }
}

void Logger::RebuildDefaultGlobalPipeline() noexcept {
    if (IsShutdown() || IsGlobalPipelineSet()) return;
    std::shared_ptr<Pipeline> fresh;
    try {
        fresh = CreateDefaultGlobalPipeline();
    } catch (...) {
        return;  // the current pipeline is kept
    }
    {
        std::lock_guard lock(mutex_);
        // A caller's pipeline, or the empty one of the exit, installed meanwhile stays.
        if (globalPipelineSet_ || IsShutdown()) return;
        fresh.swap(globalPipeline_);
        globalGeneration_.fetch_add(1, std::memory_order_release);
    }
    // `fresh` now holds the former pipeline, released here outside the lock.
}

void Logger::SetGlobalPipeline(Pipeline pipeline) {
    SetGlobalPipeline(std::make_shared<Pipeline>(std::move(pipeline)), true);
}

std::shared_ptr<Pipeline> Logger::SetGlobalPipeline(std::shared_ptr<Pipeline> pipeline,
                                                    bool isSet) {
    if (!pipeline) pipeline = std::make_shared<Pipeline>();
    std::lock_guard lock(mutex_);
    globalPipelineSet_ = isSet;
    globalGeneration_.fetch_add(1, std::memory_order_release);
    return std::exchange(globalPipeline_, std::move(pipeline));
}

std::shared_ptr<Pipeline> Logger::GetGlobalPipeline() const {
    std::lock_guard lock(mutex_);
    return globalPipeline_;
}

std::shared_ptr<Pipeline> Logger::GetGlobalPipeline(uint64_t& generation) const {
    std::lock_guard lock(mutex_);
    generation = globalGeneration_.load(std::memory_order_relaxed);
    return globalPipeline_;
}

bool Logger::IsGlobalPipelineSet() const {
    std::lock_guard lock(mutex_);
    return globalPipelineSet_;
}

void Logger::SwitchThreadPipeline(const StringView& prefix) {
    SetThreadPipeline(CreatePrefixedThreadPipeline(prefix), ThreadPipelineFilter());
}

void Logger::SetThreadPipeline(std::shared_ptr<Pipeline> pipeline,
                               ThreadPipelineFilter filter) noexcept {
    ThreadPipelinePair previous;
    try {
        previous = std::exchange(PipelineSlot(),
                                 ThreadPipelinePair(std::move(pipeline), std::move(filter)));
    } catch (...) {
    }
}

void Logger::SetThreadPipeline(Pipeline pipeline, ThreadPipelineFilter filter) {
    SetThreadPipeline(std::make_shared<Pipeline>(std::move(pipeline)), std::move(filter));
}

ThreadPipelineScope Logger::SetThreadPipelineScoped(std::shared_ptr<Pipeline> pipeline,
                                                    ThreadPipelineFilter filter) noexcept {
    try {
        return ThreadPipelineScope(std::exchange(
            PipelineSlot(), ThreadPipelinePair(std::move(pipeline), std::move(filter))));
    } catch (...) {
        return ThreadPipelineScope();
    }
}

ThreadPipelineScope Logger::SetThreadPipelineScoped(Pipeline pipeline,
                                                    ThreadPipelineFilter filter) {
    return SetThreadPipelineScoped(std::make_shared<Pipeline>(std::move(pipeline)),
                                   std::move(filter));
}

ThreadPipelineScope Logger::SaveThreadPipeline() noexcept {
    try {
        return ThreadPipelineScope(PipelineSlot());
    } catch (...) {
        return ThreadPipelineScope();
    }
}

std::shared_ptr<Pipeline> Logger::GetThreadPipeline() const noexcept {
    try {
        return PipelineSlot().first;
    } catch (...) {
        return nullptr;
    }
}

ThreadPipelinePair Logger::GetThreadPipelineAndFilter() const noexcept {
    try {
        return PipelineSlot();
    } catch (...) {
        return {};
    }
}

void Logger::Flush() noexcept {
    // This thread's records are held until the fork's hooks are through, and the sinks' locks
    // are the fork's.
    if (detail::ForkHoldsLogLocks()) return;
    detail::DeliveryScope delivering(*this);
    try {
        if (auto pipeline = GetThreadPipeline()) pipeline->Flush();
        if (auto pipeline = GetGlobalPipeline()) pipeline->Flush();
    } catch (...) {
    }
}

void Logger::FlushOnExit() noexcept {
    std::shared_ptr<Pipeline> old;
    try {
        auto empty = std::make_shared<Pipeline>();
        std::lock_guard lock(mutex_);
        old = std::exchange(globalPipeline_, std::move(empty));
        globalPipelineSet_ = false;
        globalGeneration_.fetch_add(1, std::memory_order_release);
    } catch (...) {
        return;
    }
    // A pipeline nobody else uses is flushed by its own destruction; one still in use
    // elsewhere is flushed here. Either way it is flushed once on the way out.
    try {
        if (old && old.use_count() > 1) old->Flush();
        old.reset();
    } catch (...) {
    }
}

void Logger::LoggerQuickExit() {
    Instance().FlushOnExit();
    g_shutdown.store(true);
}

// --- Held across forks

namespace {

bool g_globalPipelineLockTaken = false;

}  // namespace

void detail::TakeGlobalPipelineLock(ForkDeadline deadline) {
    g_globalPipelineLockTaken = ovra::detail::TakeForFork(Logger::Instance().mutex_, deadline);
}

void detail::GiveBackGlobalPipelineLock(bool inChild) {
    if (!std::exchange(g_globalPipelineLockTaken, false)) return;
    std::recursive_mutex& mutex = Logger::Instance().mutex_;
    if (inChild) {
        ovra::detail::UnlockInForkChild(*mutex.native_handle());
    } else {
        mutex.unlock();
    }
}

// --- Shutdown switch

void Shutdown() noexcept { g_shutdown.exchange(true); }

bool IsShutdown() noexcept { return g_shutdown.load(std::memory_order_relaxed); }

// --- Callback registries

CallbackRegistry<BuildSinkCallback>& GetBuildSinkCallbacks() {
    static auto* registry = new CallbackRegistry<BuildSinkCallback>();
    return *registry;
}

CallbackRegistry<ClearLogCallback>& ClearLogCallbacks() {
    static auto* registry = new CallbackRegistry<ClearLogCallback>();
    return *registry;
}

namespace {

template <class Callback>
void Register(CallbackRegistry<Callback>& registry, const void* key, Callback callback) {
    if (!callback) return;
    std::lock_guard lock(registry.mutex);
    registry.callbacks[key] = std::move(callback);
}

template <class Callback>
bool Unregister(CallbackRegistry<Callback>& registry, const void* key) noexcept {
    std::lock_guard lock(registry.mutex);
    return registry.callbacks.erase(key) != 0;
}

}  // namespace

RegBuildSinkCallback::RegBuildSinkCallback(BuildSinkCallback callback) {
    Register(GetBuildSinkCallbacks(), this, std::move(callback));
}

RegBuildSinkCallback::~RegBuildSinkCallback() {
    if (!Unregister(GetBuildSinkCallbacks(), this)) return;
    // The sinks this builder made must go out of use, but the other sinks of the default
    // pipeline keep working: the default pipeline is rebuilt without the builder. A
    // pipeline installed by a caller, and the empty pipeline left at exit, stay.
    Logger& logger = Logger::Instance();
    if (IsShutdown() || logger.IsGlobalPipelineSet()) return;
    logger.ResetGlobalPipeline();
}

RegClearLogCallback::RegClearLogCallback(ClearLogCallback callback) {
    Register(ClearLogCallbacks(), this, std::move(callback));
}

RegClearLogCallback::~RegClearLogCallback() { Unregister(ClearLogCallbacks(), this); }

// --- Submit

void Submit(LogRecord&& record) noexcept {
    // Held before the logger is even asked for, so that a record raised while the logger
    // is being made waits for it.
    // Making the logger holds nothing back once it is made, so the record is not asked
    // about again.
    if (record.IsEmpty() || detail::HoldWhileDelivering(record)) return;
    Logger::Instance().Deliver(std::move(record));
}

}  // namespace ovra::log
