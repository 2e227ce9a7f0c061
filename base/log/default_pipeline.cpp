#include "base/log/default_pipeline.h"

#include "base/log/logger.h"
#include "base/log/std_stream_sink.h"

namespace ovra::log {

namespace {

// INFO, WARNING and ERROR.
constexpr int64_t kEventTypes = 7;

}  // namespace

std::shared_ptr<Pipeline> CreateDefaultGlobalPipeline() {
    auto pipeline = std::make_shared<Pipeline>();

    // Until the text log files exist, the events go to the standard error stream.
    std::unique_ptr<StdStreamSink> events = Redirection::Instance().CreateSink(LogFormatter());
    if (!events) events = std::make_unique<StdStreamSink>(StdStreamSink::StdErr);
    events->messageTypeMask = kEventTypes;
    pipeline->PushBack(std::move(events));

    auto& registry = GetBuildSinkCallbacks();
    std::lock_guard lock(registry.mutex);
    for (const auto& [key, callback] : registry.callbacks) {
        try {
            if (callback) pipeline->PushBack(callback());
        } catch (...) {
            // A failing builder leaves the pipeline with the other sinks.
        }
    }
    return pipeline;
}

}  // namespace ovra::log
