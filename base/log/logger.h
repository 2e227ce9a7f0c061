// The process-wide logger: routes every submitted record through the calling thread's own
// pipeline (when it has one whose filter accepts the record) or the global pipeline.
//
//   #include "base/log/pipeline.h"
//   #include "base/text/error_log.h"
//   auto myPipeline = std::make_shared<ovra::log::Pipeline>();   // the sinks of this thread
//   auto scope = ovra::log::Logger::Instance().SetThreadPipelineScoped(myPipeline, {});
//   ovra::ErrorMsg(L"disk full");          // goes to myPipeline until `scope` ends
//
//   #include "base/log/std_stream_sink.h"
//   ovra::log::RegBuildSinkCallback reg([] {
//       return std::make_unique<ovra::log::StdStreamSink>(ovra::log::StdStreamSink::StdOut);
//   });
//   ovra::log::Logger::Instance().ResetGlobalPipeline();   // the default pipeline gets it
//
// The default pipeline writes into the application-data folder's "logs"
// (log_file_location.h): when the configuration value "Ядро.Сервер приложений.КаталогДанных"
// or "КаталогЗапуска" changes, the default pipeline is built anew for the new folder, so a
// program that sets the folder first thing in main logs there. A pipeline a caller installed
// stays as it is.
//
// The logger is created when the library is loaded and never destroyed; at process exit
// (normal or quick) it flushes and detaches the global pipeline and switches logging off.
// A record submitted while the same thread is already delivering one (a sink that logs, a
// settings read inside a sink that raises a warning) waits until that delivery is done
// (delivery_scope.h).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/log/fork_held_log_locks.h"
#include "base/log/pipeline.h"
#include "base/text/string_view.h"

namespace ovra::log {

class LogRecord;

namespace detail {
class DeliveryScope;
}

using ThreadPipelineFilter = std::function<bool(const LogRecord&)>;
// A thread's own pipeline (null: none) and the filter that chooses which records go there
// (empty: all of them).
using ThreadPipelinePair = std::pair<std::shared_ptr<Pipeline>, ThreadPipelineFilter>;

// Reinstalls a thread pipeline pair when it ends: while active, destroying the scope moves
// its pair into the slot of the thread that destroys it.
class ThreadPipelineScope {
public:
    ThreadPipelineScope() = default;
    explicit ThreadPipelineScope(ThreadPipelinePair pair) : pair_(std::move(pair)), active_(true) {}
    ThreadPipelineScope(ThreadPipelineScope&& other) noexcept;
    ThreadPipelineScope& operator=(ThreadPipelineScope&& other) noexcept;
    ~ThreadPipelineScope();

    bool IsActive() const { return active_; }

private:
    ThreadPipelinePair pair_;
    bool active_ = false;
};

class Logger {
public:
    // The process's logger; created on first use (thread-safe), never destroyed.
    static Logger& Instance();

    // Feeds the statistics, shows the record to the level checker and sends it through the
    // selected pipeline. An empty record is ignored; one submitted while the thread is
    // delivering is held until that delivery is done.
    void LogMessage(LogRecord record) noexcept;
    // The calling thread's pipeline when it has one and its filter accepts the record
    // (a throwing filter counts as refusal), else the global pipeline.
    std::shared_ptr<Pipeline> SelectThreadPipeline(const LogRecord& record) noexcept;

    // Rebuilds the default global pipeline and swaps it in; the set flag is cleared.
    void ResetGlobalPipeline() noexcept;
    // Installs a pipeline of the caller's; the set flag is set.
    void SetGlobalPipeline(Pipeline pipeline);
    // Installs the pipeline with the given set flag; returns the previous pipeline.
    std::shared_ptr<Pipeline> SetGlobalPipeline(std::shared_ptr<Pipeline> pipeline, bool isSet);
    std::shared_ptr<Pipeline> GetGlobalPipeline() const;
    // Whether a caller installed its own global pipeline.
    bool IsGlobalPipelineSet() const;

    // Replace the calling thread's pipeline and filter.
    void SetThreadPipeline(std::shared_ptr<Pipeline> pipeline,
                           ThreadPipelineFilter filter) noexcept;
    void SetThreadPipeline(Pipeline pipeline, ThreadPipelineFilter filter);
    // The calling thread logs, without a filter, into streams of its own: <prefix>errors and
    // <prefix>events (CreatePrefixedThreadPipeline).
    void SwitchThreadPipeline(const StringView& prefix);
    // As SetThreadPipeline; the returned scope reinstalls the previous pair.
    [[nodiscard]] ThreadPipelineScope SetThreadPipelineScoped(std::shared_ptr<Pipeline> pipeline,
                                                              ThreadPipelineFilter filter) noexcept;
    [[nodiscard]] ThreadPipelineScope SetThreadPipelineScoped(Pipeline pipeline,
                                                              ThreadPipelineFilter filter);
    // A scope that reinstalls the current pair, undoing later changes.
    [[nodiscard]] ThreadPipelineScope SaveThreadPipeline() noexcept;
    std::shared_ptr<Pipeline> GetThreadPipeline() const noexcept;
    ThreadPipelinePair GetThreadPipelineAndFilter() const noexcept;

    // Flushes the calling thread's pipeline (when it has one), then the global pipeline;
    // records raised meanwhile are delivered afterwards. Nothing in a fork hook that runs while
    // the fork holds the log's locks (fork_held_log_locks.h).
    void Flush() noexcept;
    // Installs an empty global pipeline, then flushes and releases the previous one.
    void FlushOnExit() noexcept;
    // The exit handler: FlushOnExit, then switch logging off.
    static void LoggerQuickExit();

private:
    friend class detail::DeliveryScope;
    friend void Submit(LogRecord&& record) noexcept;
    friend void detail::TakeGlobalPipelineLock(detail::ForkDeadline deadline);
    friend void detail::GiveBackGlobalPipelineLock(bool inChild);

    Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Delivers a record that is not empty and was not held: routes it as the thread's
    // delivery.
    void Deliver(LogRecord&& record) noexcept;
    // The routing steps of LogMessage, without holding the record.
    void Route(LogRecord&& record) noexcept;

    // Builds the default pipeline anew and swaps it in, unless a caller's pipeline is
    // installed or logging is shut down (then the new one is dropped).
    void RebuildDefaultGlobalPipeline() noexcept;

    // The global pipeline with the generation that it was set in, under the mutex.
    std::shared_ptr<Pipeline> GetGlobalPipeline(uint64_t& generation) const;

    mutable std::recursive_mutex mutex_;
    std::shared_ptr<Pipeline> globalPipeline_;
    bool globalPipelineSet_ = false;
    // Counts the changes of the global pipeline: a thread keeps the pipeline it took while
    // this stays the same.
    std::atomic<uint64_t> globalGeneration_{1};
};

// Switches logging off: from now on new records are empty.
void Shutdown() noexcept;
bool IsShutdown() noexcept;

// The two callback registries: sink builders (asked for sinks whenever the default global
// pipeline is built) and log-clearing hooks. Each is keyed by the address of its
// registration object.
using BuildSinkCallback = std::function<std::unique_ptr<Sink>()>;
using ClearLogCallback = std::function<void()>;

template <class Callback>
struct CallbackRegistry {
    std::mutex mutex;
    std::map<const void*, Callback> callbacks;
};

CallbackRegistry<BuildSinkCallback>& GetBuildSinkCallbacks();
CallbackRegistry<ClearLogCallback>& ClearLogCallbacks();

// Registers a sink builder for the life of the object (an empty function registers
// nothing). It takes effect when the default global pipeline is next built. Destroying a
// registration that registered something rebuilds the default global pipeline without the
// builder, so that no sink it built stays in use while the other default sinks keep
// working; a pipeline a caller installed (IsGlobalPipelineSet), or the empty one left once
// logging is shut down, stays as it is.
class RegBuildSinkCallback {
public:
    explicit RegBuildSinkCallback(BuildSinkCallback callback);
    ~RegBuildSinkCallback();
    RegBuildSinkCallback(const RegBuildSinkCallback&) = delete;
    RegBuildSinkCallback& operator=(const RegBuildSinkCallback&) = delete;
};

// Registers a log-clearing hook for the life of the object (an empty function registers
// nothing).
class RegClearLogCallback {
public:
    explicit RegClearLogCallback(ClearLogCallback callback);
    ~RegClearLogCallback();
    RegClearLogCallback(const RegClearLogCallback&) = delete;
    RegClearLogCallback& operator=(const RegClearLogCallback&) = delete;
};

}  // namespace ovra::log
