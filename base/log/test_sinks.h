// Sinks for the logging tests: one that keeps what it receives, and helpers around it.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/log/log_record.h"
#include "base/log/pipeline.h"
#include "base/log/sink.h"

namespace ovra::log::testing {

// What a recording sink saw of one record.
struct Received {
    std::wstring message;
    int messageType;
    bool byMove;
};

// Shared by a recording sink and the test that owns it (the sink may live inside a
// pipeline or an asynchronous sink).
struct Journal {
    std::mutex mutex;
    std::vector<Received> records;
    std::atomic<int> flushes{0};
    std::atomic<int> destroyed{0};

    std::vector<Received> Snapshot() {
        std::lock_guard lock(mutex);
        return records;
    }
    std::vector<std::wstring> Messages() {
        std::vector<std::wstring> result;
        for (const auto& r : Snapshot()) result.push_back(r.message);
        return result;
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return records.size();
    }
};

class RecordingSink : public FilteredSink {
public:
    explicit RecordingSink(std::shared_ptr<Journal> journal, int64_t mask = -1)
        : journal_(std::move(journal)) {
        messageTypeMask = mask;
    }
    ~RecordingSink() override { ++journal_->destroyed; }

    void Send(const LogRecord& record) override { Keep(record, false); }
    void Send(LogRecord&& record) override {
        Keep(record, true);
        LogRecord taken(std::move(record));  // a sink that takes the body over
    }
    void Flush() override { ++journal_->flushes; }

private:
    void Keep(const LogRecord& record, bool byMove) {
        std::lock_guard lock(journal_->mutex);
        journal_->records.push_back({record.Message().to_string(), record.MessageType(), byMove});
    }

    std::shared_ptr<Journal> journal_;
};

inline std::unique_ptr<RecordingSink> MakeRecorder(const std::shared_ptr<Journal>& journal,
                                                   int64_t mask = -1) {
    return std::make_unique<RecordingSink>(journal, mask);
}

// A record of level 1 that every configured level lets through.
inline LogRecord MakeRecord(const std::wstring& message, int type = Info) {
    auto record = LogRecord::Create(logging::Minimal, message);
    record.SetMessageType(type);
    return record;
}

// Whether the condition came true within a minute, polled every millisecond.
template <class Condition>
bool PollUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ovra::log::testing
