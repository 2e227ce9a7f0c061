#include "communication/async_http/curl_worker.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/text/exception.h"
#include "communication/async_http/socket_pair.h"

namespace ovra::communication::async_http {
namespace {

// Records what the worker asks of its multi loop.
class FakeMultiplexor final : public CurlWorker::Multiplexor {
public:
    struct Log {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::string> events;
        std::string threadName;

        void Record(std::string event) {
            std::lock_guard<std::mutex> guard(lock);
            events.push_back(std::move(event));
            changed.notify_all();
        }
        // Waits until `event` has been recorded; returns the events so far.
        std::vector<std::string> WaitFor(const std::string& event) {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] {
                return std::find(events.begin(), events.end(), event) != events.end();
            });
            return events;
        }
    };

    explicit FakeMultiplexor(Log* log) : log_(log) {}

    void Add(std::wstring, std::unique_ptr<Request> request, HttpMethod method,
             std::unique_ptr<std::iostream>, std::function<void(Response)>, std::function<void()>,
             log::ImmutablePtr<log::ThreadContext>, std::shared_ptr<IContext>,
             RequestOptions) override {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            std::lock_guard<std::mutex> guard(log_->lock);
            log_->threadName = name;
        }
        log_->Record("add " + std::string(request->url.begin(), request->url.end()) + " " +
                     std::to_string(method));
    }
    void CloseAllConnections() override { log_->Record("close"); }
    void Resume(uint64_t id, int flags) override {
        log_->Record("resume " + std::to_string(id) + " " + std::to_string(flags));
    }
    void Perform(int waitMs) override {
        log_->Record("perform " + std::to_string(waitMs));
        pollfd wait{wake_.ReadFd(), POLLIN, 0};
        ::poll(&wait, 1, active_ ? waitMs : 0);
        wake_.Drain();
    }
    bool HasActiveRequests() const override { return active_; }
    void Wakeup() override { wake_.Signal(); }

private:
    Log* log_;
    SocketPair wake_;
    bool active_ = false;
};

std::unique_ptr<CurlWorker::Task> AddTask(const std::wstring& url, HttpMethod method) {
    auto task = std::make_unique<CurlWorker::AddRequestTask>();
    task->request = std::make_unique<Request>(url);
    task->method = method;
    return task;
}

TEST(CurlWorker, RunsTasksInPostingOrderWithOneMultiplexorAndOneThread) {
    FakeMultiplexor::Log log;
    int made = 0;
    auto worker = std::make_shared<CurlWorker>(L"Default", [&](std::weak_ptr<CurlWorker>) {
        ++made;
        return std::make_unique<FakeMultiplexor>(&log);
    });
    worker->Add(AddTask(L"a", POST));
    worker->Add(std::make_unique<CurlWorker::Task>(CurlWorker::kCloseAllConnections));
    worker->Add(std::make_unique<CurlWorker::ResumeRequestTask>(7, true, false));
    worker->Add(std::make_unique<CurlWorker::ResumeRequestTask>(8, true, true));
    worker->Add(std::make_unique<CurlWorker::Task>(99));
    for (int i = 0; i < 100; ++i) worker->Add(AddTask(L"b" + std::to_wstring(i), GET));
    std::vector<std::string> events = log.WaitFor("add b99 1");
    EXPECT_EQ(made, 1);

    std::vector<std::string> tasks;
    for (const std::string& e : events) {
        if (e.rfind("perform", 0) == 0) {
            EXPECT_EQ(e, "perform 200");
        } else {
            tasks.push_back(e);
        }
    }
    ASSERT_EQ(tasks.size(), 104u);
    EXPECT_EQ(tasks[0], "add a 2");
    EXPECT_EQ(tasks[1], "close");
    EXPECT_EQ(tasks[2], "resume 7 2");
    EXPECT_EQ(tasks[3], "resume 8 3");
    EXPECT_EQ(tasks[4], "add b0 1");
    EXPECT_EQ(log.threadName, "HttpProc_Defaul");

    // A pass ends with one multi loop pass, and an idle worker wakes for the next task.
    log.WaitFor("perform 200");
    worker->Add(AddTask(L"late", GET));
    log.WaitFor("add late 1");
}

TEST(CurlWorker, AResumeCallbackPostsOnlyWhileItsWorkerLives) {
    FakeMultiplexor::Log log;
    auto worker = std::make_shared<CurlWorker>(L"Resume", [&](std::weak_ptr<CurlWorker>) {
        return std::make_unique<FakeMultiplexor>(&log);
    });
    std::function<void()> resume = CurlWorker::ResumeCallback(worker, 5, false, true);
    resume();
    log.WaitFor("resume 5 1");
    worker.reset();
    resume();  // the worker is gone: nothing is posted, nothing breaks
}

TEST(CurlWorker, AFailedStartIsReportedAndTriedAgainOnTheNextTask) {
    FakeMultiplexor::Log log;
    int attempts = 0;
    auto worker = std::make_shared<CurlWorker>(L"Retry", [&](std::weak_ptr<CurlWorker>) {
        if (++attempts == 1) throw Exception(-1, L"Unable to create local socket pair");
        return std::make_unique<FakeMultiplexor>(&log);
    });
    EXPECT_THROW(worker->Add(AddTask(L"lost", GET)), Exception);
    worker->Add(AddTask(L"kept", GET));
    std::vector<std::string> events = log.WaitFor("add kept 1");
    EXPECT_EQ(std::count(events.begin(), events.end(), "add lost 1"), 0);
    EXPECT_EQ(attempts, 2);
}

TEST(SocketPair, SignalsAreSeenAndDrained) {
    SocketPair pair;
    EXPECT_FALSE(pair.HasData());
    pair.Signal();
    pair.Signal();
    EXPECT_TRUE(pair.HasData());
    pair.Drain();
    EXPECT_FALSE(pair.HasData());
}

}  // namespace
}  // namespace ovra::communication::async_http
