/*
 * Tests the memory-exhaustion callbacks, the registrar that keeps a storage informed about its
 * invariant checker, and the process helpers. The exhaustion test is driven by two signals: a gate
 * that holds the last handler, and a promise by which that handler reports the end of the run. The
 * registrar test counts living checkers and stored checkers separately, so a leak and a missed
 * notification can be told apart.
 */
#include "base/text/process_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "base/config/config.h"
#include "base/text/invariant_checker.h"
#include "base/text/memory_exhaustion.h"

namespace ovra {
namespace {

// Records the order in which handlers run; the last one can hold the run until released.
struct RunLog {
    // Guards names, which the handlers write and the test reads.
    std::mutex mutex;
    std::vector<std::wstring> names;
    std::promise<void> done;
    // Must be set before the callbacks run, because the last handler waits on it.
    std::shared_future<void> gate;
};

class Handler : public AbstractMemoryExhaustionCallback {
public:
    // The log is shared so that it outlives the handler thread's last use of it.
    Handler(std::wstring name, std::shared_ptr<RunLog> log, bool last)
        : name_(std::move(name)), log_(std::move(log)), last_(last) {}
    StringView Name() const override { return StringView(name_); }
    void Run() override {
        {
            // The lock covers only the push, so it is not held while the last handler waits at the
            // gate.
            std::lock_guard<std::mutex> lock(log_->mutex);
            log_->names.push_back(name_);
        }
        if (last_) {
            log_->gate.wait();
            // A promise can be fulfilled once, so a second complete run with the same log would
            // throw here.
            log_->done.set_value();
        }
    }

private:
    std::wstring name_;
    std::shared_ptr<RunLog> log_;
    bool last_;
};

TEST(MemoryExhaustionTest, RegistrationAndRuns) {
    auto shared_log = std::make_shared<RunLog>();
    RunLog& log = *shared_log;
    std::promise<void> release;
    log.gate = release.get_future().share();
    std::future<void> done = log.done.get_future();

    const int a =
        RegisterMemoryExhaustionCallback(std::make_unique<Handler>(L"a", shared_log, false));
    const int b =
        RegisterMemoryExhaustionCallback(std::make_unique<Handler>(L"b", shared_log, false));
    const int c =
        RegisterMemoryExhaustionCallback(std::make_unique<Handler>(L"c", shared_log, false));
    // Compared relative to a, not to zero, since the registry is shared by the whole process and
    // may have handed out indexes before.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    UnRegisterMemoryExhaustionCallback(b);
    const int last =
        RegisterMemoryExhaustionCallback(std::make_unique<Handler>(L"last", shared_log, true));
    EXPECT_EQ(last, a + 3);  // indexes are not reused
    // Unknown indexes, negative or too high, must be ignored.
    UnRegisterMemoryExhaustionCallback(-1);
    UnRegisterMemoryExhaustionCallback(last + 100);

    // Has to return while the last handler is still waiting: the gate opens further down on this
    // same thread, so running the handlers synchronously would hang the test.
    OnMemoryExhausted();
    OnMemoryExhausted();  // the first run is held by "last": this one only logs
    release.set_value();
    done.wait();
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        // b was unregistered before the run, and the others ran once each in order of
        // registration.
        EXPECT_EQ(log.names, (std::vector<std::wstring>{L"a", L"c", L"last"}));
    }
    // The registry outlives this test, so its handlers are taken out again.
    for (int index : {a, c, last}) UnRegisterMemoryExhaustionCallback(index);
}

// A storage that keeps count of its checkers.
class CountingStorage : public InvariantCheckerStorage {
public:
    void Add(InvariantChecker&) override { ++count; }
    void Remove(InvariantChecker&) override { --count; }
    int Size() const override { return count; }
    int count = 0;
};

class Checker : public AsyncInvariantChecker {
public:
    // Counts itself in the caller's integer, which must therefore outlive the checker.
    explicit Checker(int& alive) : alive_(&alive) { ++*alive_; }
    ~Checker() override { --*alive_; }
    void Check() override {}

private:
    int* alive_;
};

TEST(InvariantCheckerTest, RegistrarKeepsTheStorageInformed) {
    int alive = 0;
    {
        // Makes CountingStorage the factory's implementation until the end of this block; the
        // registrar further down then works without it.
        Factory::TemplateItem<InvariantCheckerStorage, CountingStorage> item(
            InvariantCheckerStorageFactory());
        CountingStorage& storage = item.Implementation();
        {
            detail::InvariantCheckerRegistrarBase registrar;
            registrar.Reset(std::make_unique<Checker>(alive));
            EXPECT_EQ(storage.Size(), 1);
            registrar.Reset(std::make_unique<Checker>(alive));  // the old one is replaced
            EXPECT_EQ(storage.Size(), 1);
            EXPECT_EQ(alive, 1);
            registrar.Reset(nullptr);
            EXPECT_EQ(storage.Size(), 0);
            EXPECT_EQ(alive, 0);
            // Left in place on purpose, so that the registrar's destructor has something to
            // remove.
            registrar.Reset(std::make_unique<Checker>(alive));
        }
        EXPECT_EQ(storage.Size(), 0);  // the destructor removed it
        EXPECT_EQ(alive, 0);
    }
    // Without a storage the checkers are only exchanged.
    detail::InvariantCheckerRegistrarBase registrar;
    registrar.Reset(std::make_unique<Checker>(alive));
    EXPECT_EQ(alive, 1);
    registrar.Reset(std::make_unique<Checker>(alive));
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(Checker(alive).Policy(), InvariantChecker::Async);
    EXPECT_EQ(NullInvariantCheckerStorage().Size(), 0);
}

// The first call fixes the answer at false for the rest of the process, so the value set
// afterwards has no effect.
TEST(ProcessHelpersTest, UnitTestSwitchIsReadOnce) {
    EXPECT_FALSE(IsUnitTest());
    Config::Instance().Set(L"__ovra__unit_test", L"true");
    EXPECT_FALSE(IsUnitTest());
}

TEST(ProcessHelpersTest, SocketPairIsConnectedAndNonBlocking) {
    int fds[2] = {-1, -1};
    ASSERT_EQ(MakeSocketPair(fds), 0);
    for (int fd : fds) EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
    char byte = 0;
    // Cleared so that the check after the failed read cannot see an old error.
    errno = 0;
    EXPECT_EQ(::read(fds[1], &byte, 1), -1);  // nothing written: fails at once
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    ASSERT_EQ(::write(fds[0], "x", 1), 1);
    EXPECT_EQ(::read(fds[1], &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    ASSERT_EQ(::write(fds[1], "y", 1), 1);  // both directions
    EXPECT_EQ(::read(fds[0], &byte, 1), 1);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(MakeSocketPair(nullptr), -1);
}

}  // namespace
}  // namespace ovra
