/*
 * Builds the pipelines that carry log records to their files, either for the whole process or for
 * one thread. Both builders first ask the redirection for a sink; if they get one, it replaces the
 * pair of files, otherwise an errors file and an events file are made. The global builder then
 * adds the sinks of the registered callbacks, while the thread builder may switch its files to
 * batching.
 */
#include "base/log/default_pipeline.h"

#include "base/config/config.h"
#include "base/log/file_sink.h"
#include "base/log/log_file_location.h"
#include "base/log/logger.h"
#include "base/log/std_stream_sink.h"

namespace ovra::log {

namespace {

// Message-type masks: ERROR; INFO, WARNING and ERROR.
constexpr int64_t kErrorTypes = 4;
// The types are bits: 7 contains 4, so an ERROR record passes both masks and is written to both
// files.
constexpr int64_t kEventTypes = 7;

const wchar_t kAsyncKey[] = L"Ядро.Логирование.АсинхроннаяЗаписьФайловыхЛогов";

}  // namespace

std::shared_ptr<Pipeline> CreateDefaultGlobalPipeline() {
    auto pipeline = std::make_shared<Pipeline>();

    std::unique_ptr<FilteredSink> events = Redirection::Instance().CreateSink(LogFormatter());
    if (!events) {
        auto eventsFile = FileSink::FromTraits<logging::RpcEvents>(true, 0);
        auto errorsFile = FileSink::FromTraits<logging::RpcErrors>(true, 0);
        errorsFile->messageTypeMask = kErrorTypes;
        pipeline->PushBack(std::move(errorsFile));
        events = std::move(eventsFile);
    }
    // Set outside the branch so that a redirected sink filters by the same three types as the
    // events file.
    events->messageTypeMask = kEventTypes;
    pipeline->PushBack(std::move(events));

    auto& registry = GetBuildSinkCallbacks();
    // The mutex stays held while the callbacks run, so a slow builder delays whoever else needs
    // the registry.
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

std::shared_ptr<Pipeline> CreatePrefixedThreadPipeline(const StringView& prefix) {
    auto pipeline = std::make_shared<Pipeline>();

    std::unique_ptr<FilteredSink> events = Redirection::Instance().CreateSink(LogFormatter());
    if (!events) {
        const std::wstring folder = logging::LogDirectory();
        const std::wstring threadPrefix = prefix.to_string();
        auto eventsFile = std::make_unique<FileSink>(
            FileSink::PREFIXED, folder, detail::MakePrefixedStreamName(threadPrefix + L"events"),
            L"log", true, 0);
        auto errorsFile = std::make_unique<FileSink>(
            FileSink::PREFIXED, folder, detail::MakePrefixedStreamName(threadPrefix + L"errors"),
            L"log", true, 0);
        // Read once per build, with false when the key is absent; a later change leaves this
        // pipeline as it is.
        if (Config::Instance().GetBool(kAsyncKey, false)) {
            eventsFile->SetAsync();
            errorsFile->SetAsync();
        }
        errorsFile->messageTypeMask = kErrorTypes;
        pipeline->PushBack(std::move(errorsFile));
        events = std::move(eventsFile);
    }
    events->messageTypeMask = kEventTypes;
    pipeline->PushBack(std::move(events));
    return pipeline;
}

}  // namespace ovra::log
