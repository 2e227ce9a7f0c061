#include "communication/async_http/curl_worker.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/text/exception.h"
#include "base/text/sanitizers.h"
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

    // What a test runs inside the loop, standing for the requests' callbacks.
    struct Hooks {
        bool active = false;
        std::function<void()> perform;
        std::function<void()> wakeup;
    };

    explicit FakeMultiplexor(Log* log) : log_(log) {}
    FakeMultiplexor(Log* log, Hooks hooks)
        : log_(log), hooks_(std::move(hooks)), active_(hooks_.active) {}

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
        if (hooks_.perform) hooks_.perform();
        pollfd wait{wake_.ReadFd(), POLLIN, 0};
        ::poll(&wait, 1, active_ ? waitMs : 0);
        wake_.Drain();
    }
    bool HasActiveRequests() const override { return active_; }
    void Wakeup() override {
        if (hooks_.wakeup) hooks_.wakeup();
        wake_.Signal();
    }

private:
    Log* log_;
    Hooks hooks_;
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
    // Resumes exist only for requests, so the worker is running by then.
    worker->Add(AddTask(L"paused", PUT));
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

// A one-way signal between the threads of a test.
class WorkerTestSignal {
public:
    void Set() {
        std::lock_guard<std::mutex> guard(lock_);
        set_ = true;
        changed_.notify_all();
    }
    bool IsSet() {
        std::lock_guard<std::mutex> guard(lock_);
        return set_;
    }
    void Wait() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return set_; });
    }
    bool WaitFor(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return set_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool set_ = false;
};

// Far above what any case here costs; a case that needs it has hung.
constexpr std::chrono::seconds kWorkerHangLimit(60);

// Cases that hang or end the process when they fail run in a child, a fresh run of the
// program, as threads cannot start after a fork of this threaded one under
// ThreadSanitizer.
class CurlWorkerEnding : public ::testing::Test {
protected:
    void SetUp() override {
        style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, style_); }

private:
    std::string style_;
};

// A producer signals more data while holding the lock that the worker's next read of the
// body needs; the processor's last handle goes meanwhile. The resume must not leave the
// producer's thread waiting for the worker, which waits for the producer's lock.
TEST_F(CurlWorkerEnding, AReleaseDuringAProducersSignalEndsTheWorker) {
    EXPECT_EXIT(
        {
            std::mutex bodyLock;
            WorkerTestSignal producerHolds;
            WorkerTestSignal workerWantsBody;
            WorkerTestSignal producerSignals;
            WorkerTestSignal releasing;
            std::atomic<std::thread::id> producerId{};
            std::weak_ptr<CurlWorker> weak;
            FakeMultiplexor::Log log;
            FakeMultiplexor::Hooks hooks;
            hooks.active = true;
            hooks.perform = [&] {
                // Once the producer holds the lock, the worker's read waits for it.
                if (!producerHolds.IsSet()) return;
                workerWantsBody.Set();
                std::lock_guard<std::mutex> read(bodyLock);
            };
            hooks.wakeup = [&] {
                if (std::this_thread::get_id() != producerId.load()) return;
                // The producer's post is under way: the last handle goes now.
                producerSignals.Set();
                releasing.Wait();
                while (weak.use_count() > 1) std::this_thread::yield();
            };
            auto worker = std::make_shared<CurlWorker>(L"Producer", [&](std::weak_ptr<CurlWorker>) {
                return std::make_unique<FakeMultiplexor>(&log, hooks);
            });
            weak = worker;
            worker->Add(AddTask(L"upload", POST));
            std::function<void()> resume = CurlWorker::ResumeCallback(worker, 1, false, true);
            auto producer = std::async(std::launch::async, [&] {
                producerId = std::this_thread::get_id();
                std::lock_guard<std::mutex> append(bodyLock);
                producerHolds.Set();
                workerWantsBody.Wait();
                resume();
            });
            producerSignals.Wait();
            releasing.Set();
            worker.reset();
            const bool ended = producer.wait_for(kWorkerHangLimit) == std::future_status::ready;
            std::_Exit(ended ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A callback runs on a worker while another thread releases that worker. What the callback
// does next must work as anywhere else: its own sleep lasts, and the release of another
// worker, which joins that worker's thread, neither throws nor ends the process.
TEST_F(CurlWorkerEnding, ACallbackDuringItsWorkersReleaseRunsToItsEnd) {
    enum Work { kSleep, kReleaseAnotherWorker };
    const struct {
        const char* name;
        Work work;
    } cases[] = {{"sleeps", kSleep}, {"releases another worker", kReleaseAnotherWorker}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                FakeMultiplexor::Log otherLog;
                auto other = std::make_shared<CurlWorker>(L"Other", [&](std::weak_ptr<CurlWorker>) {
                    return std::make_unique<FakeMultiplexor>(&otherLog);
                });
                other->Add(AddTask(L"other", GET));
                otherLog.WaitFor("add other 1");

                WorkerTestSignal inCallback;
                WorkerTestSignal releasing;
                WorkerTestSignal stopSeen;
                std::atomic<bool> finished{false};
                std::atomic<bool> once{false};
                FakeMultiplexor::Log log;
                FakeMultiplexor::Hooks hooks;
                hooks.perform = [&] {
                    if (once.exchange(true)) return;
                    inCallback.Set();
                    stopSeen.Wait();
                    if (c.work == kSleep) {
                        boost::this_thread::sleep_for(boost::chrono::milliseconds(1));
                    } else {
                        other.reset();
                    }
                    finished = true;
                };
                hooks.wakeup = [&] {
                    if (releasing.IsSet()) stopSeen.Set();
                };
                auto worker =
                    std::make_shared<CurlWorker>(L"Released", [&](std::weak_ptr<CurlWorker>) {
                        return std::make_unique<FakeMultiplexor>(&log, hooks);
                    });
                worker->Add(AddTask(L"held", GET));
                inCallback.Wait();
                releasing.Set();
                worker.reset();
                std::_Exit(finished ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// Something the process destroys at its exit, and which a worker's callback still uses.
// Its end waits for that callback when the worker is still running it.
struct ExitWitness {
    ~ExitWitness() {
        std::unique_lock<std::mutex> guard(lock);
        destroyed = true;
        changed.notify_all();
        changed.wait(guard, [&] { return callbackDone; });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool added = false;
    bool released = false;
    bool stopped = false;
    bool destroyed = false;
    bool callbackDone = false;
};

// A worker released inside its own callback goes on ending its requests; the process exits
// meanwhile. The worker must have stopped before the exit destroys what its callbacks use.
TEST_F(CurlWorkerEnding, ExitWaitsForAWorkerReleasedInItsOwnCallback) {
    EXPECT_EXIT(
        {
            // Made before the worker starts, so destroyed after whatever the exit stops.
            static ExitWitness witness;
            static FakeMultiplexor::Log log;
            static std::shared_ptr<CurlWorker> held;
            FakeMultiplexor::Hooks hooks;
            hooks.perform = [] {
                {
                    std::unique_lock<std::mutex> guard(witness.lock);
                    if (witness.released) return;
                    witness.changed.wait(guard, [] { return witness.added; });
                }
                // The last handle, released by the callback; outside the witness's lock,
                // which the worker's wake-up takes.
                held.reset();
                std::unique_lock<std::mutex> guard(witness.lock);
                witness.released = true;
                witness.changed.notify_all();
                witness.changed.wait(guard, [] { return witness.stopped || witness.destroyed; });
                if (witness.destroyed) std::_Exit(3);
                witness.callbackDone = true;
            };
            hooks.wakeup = [] {
                std::lock_guard<std::mutex> guard(witness.lock);
                if (!witness.released) return;
                witness.stopped = true;
                witness.changed.notify_all();
            };
            held = std::make_shared<CurlWorker>(L"Exiting", [hooks](std::weak_ptr<CurlWorker>) {
                return std::make_unique<FakeMultiplexor>(&log, hooks);
            });
            held->Add(AddTask(L"running", GET));
            {
                std::unique_lock<std::mutex> guard(witness.lock);
                witness.added = true;
                witness.changed.notify_all();
                witness.changed.wait(guard, [] { return witness.released; });
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// What a callback of a running worker waits for while the process exits.
enum class ExitBlocker { kAnotherWorker, kMain, kMutexMainHolds };
// The thread that calls exit.
enum class ExitCaller { kMain, kAnotherWorkersCallback };

// Runs a worker whose callback waits for `blocker` for ever, then exits on `caller`; the
// exit must end all the same. Another worker, started first, answers a request after a
// time limit that its own passes enforce, as a transfer's limit is; a third one runs the
// exiting callback.
[[noreturn]] void ExitBesideAWaitingCallback(ExitBlocker blocker, ExitCaller caller) {
    // An exit that waits for ever ends by this signal, and the case fails.
    ::alarm(static_cast<unsigned>(kWorkerHangLimit.count()));
    // What the waiting callback may still use after the exit is never destroyed.
    static auto* mainsMutex = new std::mutex;
    static auto* waiting = new WorkerTestSignal;
    static auto* answered = new WorkerTestSignal;
    static auto* asked = new std::atomic<bool>(false);
    static auto* logs = new FakeMultiplexor::Log[3];
    // Handles that the exit destroys, after its stop of the workers: the waiting callback
    // may still run then.
    static std::shared_ptr<CurlWorker> other;
    static std::shared_ptr<CurlWorker> waiter;
    static std::shared_ptr<CurlWorker> exiter;
    // Destroyed by the exit as well, which then wakes the callback that waits for it.
    static std::promise<void> mainsPromise;
    std::unique_lock<std::mutex> held(*mainsMutex);

    FakeMultiplexor::Hooks otherHooks;
    otherHooks.active = true;
    otherHooks.perform = [] {
        // Ten passes of up to 200 ms each: about two seconds.
        static int passesSinceAsked = 0;
        if (asked->load() && ++passesSinceAsked == 10) answered->Set();
    };
    other = std::make_shared<CurlWorker>(L"Other", [otherHooks](std::weak_ptr<CurlWorker>) {
        return std::make_unique<FakeMultiplexor>(&logs[0], otherHooks);
    });
    other->Add(AddTask(L"first", GET));
    logs[0].WaitFor("add first 1");

    FakeMultiplexor::Hooks waiterHooks;
    waiterHooks.perform = [blocker] {
        static std::atomic<bool> once{false};
        if (once.exchange(true)) return;
        switch (blocker) {
            case ExitBlocker::kAnotherWorker:
                other->Add(AddTask(L"synchronous", GET));
                asked->store(true);
                waiting->Set();
                answered->Wait();
                break;
            case ExitBlocker::kMain: {
                std::future<void> promised = mainsPromise.get_future();
                waiting->Set();
                promised.wait();
                break;
            }
            case ExitBlocker::kMutexMainHolds: {
                waiting->Set();
                std::lock_guard<std::mutex> guard(*mainsMutex);
                break;
            }
        }
    };
    waiter = std::make_shared<CurlWorker>(L"Waiter", [waiterHooks](std::weak_ptr<CurlWorker>) {
        return std::make_unique<FakeMultiplexor>(&logs[1], waiterHooks);
    });
    waiter->Add(AddTask(L"waits", GET));
    waiting->Wait();
    if (caller == ExitCaller::kMain) std::exit(0);

    FakeMultiplexor::Hooks exiterHooks;
    exiterHooks.perform = [] { std::exit(0); };
    exiter = std::make_shared<CurlWorker>(L"Exiter", [exiterHooks](std::weak_ptr<CurlWorker>) {
        return std::make_unique<FakeMultiplexor>(&logs[2], exiterHooks);
    });
    exiter->Add(AddTask(L"exits", GET));
    // Main holds its mutex until the exit ends the process.
    for (;;) ::pause();
}

TEST_F(CurlWorkerEnding, ExitEndsThoughACallbackNeverReturns) {
    const struct {
        const char* name;
        ExitBlocker blocker;
        ExitCaller caller;
    } cases[] = {
        {"waits for another worker, main exits", ExitBlocker::kAnotherWorker, ExitCaller::kMain},
        {"waits for main, main exits", ExitBlocker::kMain, ExitCaller::kMain},
        {"waits for main's mutex, main exits", ExitBlocker::kMutexMainHolds, ExitCaller::kMain},
        {"waits for another worker, a callback exits", ExitBlocker::kAnotherWorker,
         ExitCaller::kAnotherWorkersCallback},
        {"waits for main, a callback exits", ExitBlocker::kMain,
         ExitCaller::kAnotherWorkersCallback},
        {"waits for main's mutex, a callback exits", ExitBlocker::kMutexMainHolds,
         ExitCaller::kAnotherWorkersCallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(ExitBesideAWaitingCallback(c.blocker, c.caller), ::testing::ExitedWithCode(0),
                    "");
    }
}

// Starts a worker, then exits; an exit handler registered before the worker started runs
// after the exit's stop of it and hands it a task. `held`: the worker's callback never
// returns, so the stop leaves it running. Calls std::_Exit with 0 when the handler's task is
// served by a fresh thread and multiplexor (the exit then ends) or, for a held worker, refused
// with an exception.
[[noreturn]] void ExitHandlerAfterTheStop(bool held) {
    // An exit that waits for ever ends by this signal, and the case fails.
    ::alarm(static_cast<unsigned>(kWorkerHangLimit.count()));
    // Never destroyed: the handler and the held callback use them while the process exits.
    static auto* logs = new FakeMultiplexor::Log[2];
    static auto* made = new std::atomic<int>(0);
    static auto* inCallback = new WorkerTestSignal;
    static auto* never = new WorkerTestSignal;
    static auto* worker = new std::shared_ptr<CurlWorker>;
    static const bool heldWorker = held;
    std::atexit([] {
        try {
            (*worker)->Add(AddTask(L"at exit", GET));
        } catch (const Exception&) {
            std::_Exit(heldWorker ? 0 : 3);
        }
        if (heldWorker) std::_Exit(4);
        logs[1].WaitFor("add at exit 1");
        // The exit goes on, and stops the fresh thread again.
    });
    FakeMultiplexor::Hooks hooks;
    hooks.perform = [] {
        static std::atomic<bool> once{false};
        if (!heldWorker || once.exchange(true)) return;
        inCallback->Set();
        never->Wait();
    };
    *worker = std::make_shared<CurlWorker>(L"Exiting", [hooks](std::weak_ptr<CurlWorker>) {
        return std::make_unique<FakeMultiplexor>(&logs[std::min(made->fetch_add(1), 1)], hooks);
    });
    (*worker)->Add(AddTask(L"in main", GET));
    if (held) {
        inCallback->Wait();
    } else {
        logs[0].WaitFor("perform 200");
    }
    std::exit(made->load() == 1 ? 0 : 5);
}

TEST_F(CurlWorkerEnding, AnExitHandlerAfterTheStopIsServedAfreshOrRefused) {
    const struct {
        const char* name;
        bool held;
    } cases[] = {{"worker ended by the stop", false}, {"worker left running by the stop", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(ExitHandlerAfterTheStop(c.held), ::testing::ExitedWithCode(0), "");
    }
}

// A fork child ends while its parent's worker runs, idle or inside a callback: the child
// has none of the parent's threads, and neither its exit nor its release of the handle may
// wait for them.
int ExitOfAForkChild(bool busy, bool releasedByTheChild) {
#if defined(OVRA_ADDRESS_SANITIZER)
    // Registered before the worker's handle and the exit's stop of the workers, so run
    // after them: the child ends there. The leak checker, which would run next, takes what
    // the parent's threads hold on their stacks for the child's leaks.
    static const pid_t parent = ::getpid();
    std::atexit([] {
        if (::getpid() != parent) ::_exit(0);
    });
#endif
    static auto* log = new FakeMultiplexor::Log;
    static auto* inCallback = new WorkerTestSignal;
    static auto* parentDone = new WorkerTestSignal;
    static std::shared_ptr<CurlWorker> worker;
    FakeMultiplexor::Hooks hooks;
    hooks.perform = [busy] {
        static std::atomic<bool> once{false};
        if (!busy || once.exchange(true)) return;
        inCallback->Set();
        parentDone->Wait();
    };
    worker = std::make_shared<CurlWorker>(L"Forked", [hooks](std::weak_ptr<CurlWorker>) {
        return std::make_unique<FakeMultiplexor>(log, hooks);
    });
    worker->Add(AddTask(L"parent", GET));
    if (busy) {
        inCallback->Wait();
    } else {
        log->WaitFor("perform 200");
    }
    const pid_t child = ::fork();
    if (child == -1) return 2;
    if (child == 0) {
        // A child that waits for ever ends by this signal.
        ::alarm(static_cast<unsigned>(kWorkerHangLimit.count()));
        if (releasedByTheChild) worker.reset();
        std::exit(0);
    }
    int status = 0;
    const bool waited = ::waitpid(child, &status, 0) == child;
    parentDone->Set();
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

TEST_F(CurlWorkerEnding, AForkChildEndsWithoutItsParentsWorkers) {
    const struct {
        const char* name;
        bool busy;
        bool releasedByTheChild;
    } cases[] = {
        {"idle worker, handle left to the exit", false, false},
        {"busy worker, handle left to the exit", true, false},
        {"idle worker, handle released by the child", false, true},
        {"busy worker, handle released by the child", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(std::_Exit(ExitOfAForkChild(c.busy, c.releasedByTheChild)),
                    ::testing::ExitedWithCode(0), "");
    }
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
