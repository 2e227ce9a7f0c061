// Helpers for the configuration tests: a capture of the log records written on the calling
// thread, and a reset of the process-wide store.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/config/config.h"
#include "base/config/parameter_set_apply.h"
#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/log/pipeline.h"
#include "base/log/sink.h"
#include "base/text/encoding.h"

namespace ovra::testing {

struct CapturedRecord {
    int level;
    int type;  // log::Info, log::Warning, log::Error
    std::wstring message;
};

// Collects the records the calling thread writes while it lives.
class LogCapture {
public:
    LogCapture()
        : state_(std::make_shared<State>()),
          scope_(log::Logger::Instance().SetThreadPipelineScoped(
              log::Pipeline(std::make_unique<Sink>(state_)), log::ThreadPipelineFilter())) {}

    std::vector<CapturedRecord> Records() const {
        std::lock_guard lock(state_->mutex);
        return state_->records;
    }
    // The messages of one type (every type with -1).
    std::vector<std::wstring> Messages(int type = -1) const {
        std::vector<std::wstring> result;
        for (const auto& r : Records())
            if (type == -1 || r.type == type) result.push_back(r.message);
        return result;
    }
    void Clear() {
        std::lock_guard lock(state_->mutex);
        state_->records.clear();
    }
    // Whether any record of any type contains the text.
    bool Contains(const std::wstring& text) const {
        for (const auto& r : Records())
            if (r.message.find(text) != std::wstring::npos) return true;
        return false;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<CapturedRecord> records;
    };
    class Sink : public log::FilteredSink {
    public:
        explicit Sink(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void Send(const log::LogRecord& record) override { Keep(record); }
        void Send(log::LogRecord&& record) override { Keep(record); }

    private:
        void Keep(const log::LogRecord& record) {
            std::lock_guard lock(state_->mutex);
            state_->records.push_back({static_cast<int>(record.GetLogLevel()), record.MessageType(),
                                       record.Message().to_string()});
        }
        std::shared_ptr<State> state_;
    };

    std::shared_ptr<State> state_;
    log::ThreadPipelineScope scope_;
};

// Empties the process-wide store and unfreezes it; the log level goes back to its default.
inline void ResetStore() {
    Config::Impl& impl = *Config::Instance().GetImpl();
    ConfigUpdate update;
    {
        auto writing = impl.LockWriters();
        update = UpdateConfigParams(impl, std::make_shared<ParameterMap>(), true);
    }
    ReportConfigUpdate(update);
}

// Sets the log level of the process ("выключен" .. "отладочный").
inline void SetLogLevel(const wchar_t* level) {
    Config::Instance().Set(L"Ядро.Логирование.Уровень", level);
}

// The text that Windows-1251 bytes encode.
inline std::wstring FromCp1251(const std::string& bytes) {
    return DecodeString(bytes.data(), bytes.size(), Encoding::Windows1251, ExceptionThrowPolicy());
}

}  // namespace ovra::testing
