// A plugin linking the base library, for the host program beside it (fork_hook_host.cpp): it
// sends the process's records into a text file and logs what the host gives it.
#include <cstring>
#include <memory>
#include <string>

#include "base/log/file_sink.h"
#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/log/pipeline.h"

// Every record of the process goes to <folder>/host.log; 0 when the sink is in place.
extern "C" [[gnu::visibility("default")]] int ForkHookPluginStart(const char* folder) {
    try {
        const std::string bytes(folder);
        auto sink = std::make_unique<ovra::log::FileSink>(ovra::log::FileSink::PREFIXED,
                                                          std::wstring(bytes.begin(), bytes.end()),
                                                          L"host", L"log", false, 0);
        sink->messageTypeMask = 7;
        ovra::log::Logger::Instance().SetGlobalPipeline(
            std::make_shared<ovra::log::Pipeline>(std::move(sink)), true);
        return 0;
    } catch (...) {
        return 1;
    }
}

// An INFO record of the text (ASCII).
extern "C" [[gnu::visibility("default")]] void ForkHookPluginLog(const char* text) {
    auto record = ovra::log::LogRecord::Create(ovra::logging::Minimal,
                                               std::wstring(text, text + std::strlen(text)));
    record.SetMessageType(ovra::log::Info);
    ovra::log::Submit(std::move(record));
}

extern "C" [[gnu::visibility("default")]] void ForkHookPluginFlush() {
    ovra::log::Logger::Instance().Flush();
}
