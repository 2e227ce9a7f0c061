#include "communication/client/socket_multiplexor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/files/fd_poll.h"
#include "base/process/fork_handler.h"
#include "base/process/test_thread_count.h"
#include "base/text/sanitizers.h"

namespace ovra::communication {
namespace {

using Data = SocketMultiplexor::SocketData;
using Handle = SocketMultiplexor::SocketHandle;

// Every wait for the multiplexor's thread ends after this bound; a test that reaches it fails.
constexpr auto kBound = std::chrono::seconds(10);

class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read_ = fds[0];
        write_ = fds[1];
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int ReadFd() const { return read_; }
    int WriteFd() const { return write_; }
    void Put(char byte = 'x') const { [[maybe_unused]] auto n = ::write(write_, &byte, 1); }
    // One byte, or 0 when none is there.
    char Take() const {
        char byte = 0;
        return ::read(read_, &byte, 1) == 1 ? byte : 0;
    }
    void CloseRead() {
        if (read_ >= 0) ::close(read_);
        read_ = -1;
    }
    void CloseWrite() {
        if (write_ >= 0) ::close(write_);
        write_ = -1;
    }

private:
    int read_ = -1;
    int write_ = -1;
};

// What the callbacks saw, in order, with a bounded wait for more.
class Recorder {
public:
    void Push(std::string entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
        changed_.notify_all();
    }
    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kBound, [&] { return entries_.size() >= count; });
    }
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

Data Watch(int fd, int events, std::function<bool(int, Handle, Data&)> onEvent) {
    Data data;
    data.fd = fd;
    data.events = events;
    data.onEvent = std::move(onEvent);
    return data;
}

Data Deadline(int fd, DateTime when, std::function<void(Handle)> onTimeout) {
    Data data;
    data.fd = fd;
    data.timeout.emplace(when, std::move(onTimeout));
    return data;
}

// Returns once the multiplexor has finished every cycle that began before the call: a
// deadline already due fires only in a cycle that starts after its Add.
void Settle(SocketMultiplexor& mux) {
    Pipe spare;
    Recorder fired;
    mux.Add(Deadline(spare.ReadFd(), DateTime::NegInfinity(), [&](Handle) { fired.Push("t"); }));
    ASSERT_TRUE(fired.WaitFor(1));
}

TEST(SocketMultiplexorTest, CallbacksRunOnTheMultiplexorThreadWithTheHandle) {
    Pipe pipe;
    Recorder calls;
    Handle seen;
    SocketMultiplexor mux;
    EXPECT_FALSE(mux.InExecutionContext());
    const Handle handle =
        mux.Add(Watch(pipe.ReadFd(), FDPoll::Readable, [&](int ready, Handle h, Data& data) {
            seen = h;
            calls.Push(std::to_string(ready) + (mux.InExecutionContext() ? " inside" : " outside") +
                       " " + std::string(1, pipe.Take()) + " fd=" + std::to_string(data.fd));
            return false;
        }));
    EXPECT_TRUE(handle.IsAlive());
    pipe.Put('a');
    ASSERT_TRUE(calls.WaitFor(1));
    Settle(mux);
    EXPECT_EQ(calls.Entries()[0], "1 inside a fd=" + std::to_string(pipe.ReadFd()));
    EXPECT_TRUE(seen == handle);
    EXPECT_FALSE(mux.InExecutionContext());
    // The answer false ended it; removing it again changes nothing.
    EXPECT_FALSE(handle.IsAlive());
    mux.Remove(handle);
    pipe.Put('b');
    Settle(mux);
    EXPECT_EQ(calls.Entries().size(), 1u);
}

TEST(SocketMultiplexorTest, AnswerOfTheEventCallbackDecidesWhetherTheRegistrationStays) {
    struct Case {
        const char* name;
        bool hasCallback;
        bool answer;
        bool changeFd;
        bool stays;
    };
    const Case cases[] = {
        {"true keeps", true, true, false, true},
        {"false ends", true, false, false, false},
        {"no callback ends", false, false, false, false},
        {"changed descriptor ends", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        Recorder calls;
        SocketMultiplexor mux;
        Data data = Watch(pipe.ReadFd(), FDPoll::Readable, nullptr);
        if (c.hasCallback) {
            data.onEvent = [&, c](int, Handle, Data& d) {
                pipe.Take();
                if (c.changeFd) d.fd = d.fd + 1000;
                calls.Push("event");
                return c.answer;
            };
        }
        const Handle handle = mux.Add(std::move(data));
        pipe.Put();
        if (c.hasCallback) {
            ASSERT_TRUE(calls.WaitFor(1));
        }
        Settle(mux);
        EXPECT_EQ(handle.IsAlive(), c.stays);
        if (c.stays) {
            pipe.Put();
            ASSERT_TRUE(calls.WaitFor(2));
        }
    }
}

TEST(SocketMultiplexorTest, ChangesMadeByTheCallbackAreKept) {
    Pipe pipe;
    Recorder calls;
    SocketMultiplexor mux;
    // The first event turns readable interest into writable interest on the write end's
    // partner: a read end never becomes writable, so no further call may come.
    mux.Add(Watch(pipe.ReadFd(), FDPoll::Readable, [&](int ready, Handle, Data& data) {
        pipe.Take();
        calls.Push(std::to_string(ready));
        data.events = FDPoll::Writable;
        return true;
    }));
    pipe.Put();
    ASSERT_TRUE(calls.WaitFor(1));
    pipe.Put();
    Settle(mux);
    EXPECT_EQ(calls.Entries(), std::vector<std::string>{"1"});
}

TEST(SocketMultiplexorTest, OneDescriptorWithSeveralRegistrations) {
    Pipe data, broken, hungUp;
    Recorder calls;
    SocketMultiplexor mux;
    auto record = [&](const char* name) {
        return [&, name](int ready, Handle, Data&) {
            calls.Push(std::string(name) + std::to_string(ready));
            return false;
        };
    };
    // Readable data reaches only the registration that asked for it.
    mux.Add(Watch(data.ReadFd(), FDPoll::Readable, record("r")));
    mux.Add(Watch(data.ReadFd(), FDPoll::Writable, record("w")));
    data.Put();
    ASSERT_TRUE(calls.WaitFor(1));
    Settle(mux);
    EXPECT_EQ(calls.Entries(), std::vector<std::string>{"r1"});

    // An error reaches each, whatever it asked for: a write end without a reader.
    mux.Add(Watch(broken.WriteFd(), FDPoll::Readable, record("a")));
    mux.Add(Watch(broken.WriteFd(), 0, record("b")));
    broken.CloseRead();
    ASSERT_TRUE(calls.WaitFor(3));
    const auto entries = calls.Entries();
    EXPECT_EQ(std::vector<std::string>(entries.begin() + 1, entries.end()),
              (std::vector<std::string>{"a4", "b4"}));

    // A hang-up (the writer gone) is told as an error too, instead of waking the poll forever.
    mux.Add(Watch(hungUp.ReadFd(), FDPoll::Readable, record("h")));
    hungUp.CloseWrite();
    ASSERT_TRUE(calls.WaitFor(4));
    EXPECT_EQ(calls.Entries().back(), "h4");
}

TEST(SocketMultiplexorTest, DeadlinesFireOnceAndEndTheRegistration) {
    Pipe pipe;
    Recorder fired;
    DateTime firedAt;
    const DateTime soon = DateTime::FromTicks(DateTime::Now().Ticks() + 30000);  // 30 ms
    Handle seen;
    SocketMultiplexor mux;
    const Handle past = mux.Add(Deadline(pipe.ReadFd(), DateTime::Now(), [&](Handle h) {
        seen = h;
        fired.Push("past");
    }));
    ASSERT_TRUE(fired.WaitFor(1));
    const Handle later = mux.Add(Deadline(pipe.ReadFd(), soon, [&](Handle) {
        firedAt = DateTime::Now();
        fired.Push("soon");
    }));
    const Handle never =
        mux.Add(Deadline(pipe.ReadFd(), DateTime::PosInfinity(), [&](Handle) { fired.Push("!"); }));
    ASSERT_TRUE(fired.WaitFor(2));
    Settle(mux);
    EXPECT_EQ(fired.Entries(), (std::vector<std::string>{"past", "soon"}));
    EXPECT_TRUE(seen == past);
    EXPECT_GE(firedAt, soon);
    EXPECT_FALSE(past.IsAlive());
    EXPECT_FALSE(later.IsAlive());
    EXPECT_TRUE(never.IsAlive());
}

TEST(SocketMultiplexorTest, RegistrationWithAnEventIsNotTestedForItsDeadlineInThatCycle) {
    Pipe pipe;
    Recorder calls;
    SocketMultiplexor mux;
    pipe.Put();
    Data data = Watch(pipe.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
        pipe.Take();
        calls.Push("event");
        return true;
    });
    data.timeout.emplace(DateTime::NegInfinity(), [&](Handle) { calls.Push("deadline"); });
    mux.Add(std::move(data));
    ASSERT_TRUE(calls.WaitFor(2));
    Settle(mux);
    EXPECT_EQ(calls.Entries(), (std::vector<std::string>{"event", "deadline"}));
}

TEST(SocketMultiplexorTest, RemoveEndsARegistrationFromAnyThread) {
    Pipe pipe;
    Recorder calls;
    SocketMultiplexor mux;
    auto count = [&](int, Handle, Data&) {
        pipe.Take();
        calls.Push("event");
        return true;
    };
    const Handle running = mux.Add(Watch(pipe.ReadFd(), FDPoll::Readable, count));
    mux.Remove(running);
    EXPECT_FALSE(running.IsAlive());
    pipe.Put();
    Settle(mux);
    EXPECT_TRUE(calls.Entries().empty());
    pipe.Take();

    // Removed while stopped: nothing is woken, and the restarted thread does not see it.
    const Handle stopped = mux.Add(Watch(pipe.ReadFd(), FDPoll::Readable, count));
    mux.Stop();
    mux.Remove(stopped);
    EXPECT_FALSE(stopped.IsAlive());
    pipe.Put();
    Settle(mux);
    EXPECT_TRUE(calls.Entries().empty());
}

TEST(SocketMultiplexorTest, StopKeepsTheRegistrationsAndIsIgnoredInsideCallbacks) {
    Pipe pipe;
    Recorder calls;
    SocketMultiplexor mux;
    mux.Add(Watch(pipe.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
        pipe.Take();
        mux.Stop();
        mux.StartOrSignal();
        calls.Push("event");
        return true;
    }));
    pipe.Put();
    ASSERT_TRUE(calls.WaitFor(1));
    pipe.Put();
    ASSERT_TRUE(calls.WaitFor(2));

    mux.Stop();
    pipe.Put();
    // Any Add starts a new thread over the kept registration.
    Pipe other;
    mux.Add(Watch(other.ReadFd(), FDPoll::Readable, nullptr));
    ASSERT_TRUE(calls.WaitFor(3));
}

TEST(SocketMultiplexorTest, CallbacksMayAddAndRemoveRegistrations) {
    Pipe trigger, added, removed;
    Recorder calls;
    SocketMultiplexor mux;
    const Handle victim =
        mux.Add(Watch(removed.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
            calls.Push("removed one ran");
            return false;
        }));
    // A second registration of the trigger's descriptor, added from the first one's callback,
    // is still told of the same event.
    mux.Add(Watch(trigger.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
        trigger.Take();
        mux.Remove(victim);
        mux.Add(Watch(added.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
            calls.Push("added");
            return false;
        }));
        mux.Add(Watch(trigger.ReadFd(), FDPoll::Readable, [&](int ready, Handle, Data&) {
            calls.Push("sibling " + std::to_string(ready));
            return false;
        }));
        calls.Push("trigger");
        return false;
    }));
    trigger.Put();
    ASSERT_TRUE(calls.WaitFor(2));
    removed.Put();
    added.Put();
    ASSERT_TRUE(calls.WaitFor(3));
    Settle(mux);
    EXPECT_EQ(calls.Entries(), (std::vector<std::string>{"trigger", "sibling 1", "added"}));
    EXPECT_FALSE(victim.IsAlive());
}

TEST(SocketMultiplexorTest, FailedPollIsReportedToEveryRegistrationAndTheThreadGoesOn) {
    Recorder errors, calls;
    Pipe pipe;
    SocketMultiplexor mux;
    // poll(2) refuses more records than the descriptor limit. Negative descriptors are
    // counted but never polled, so nothing happens before the limit is lowered, only around
    // the failing wait.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const rlim_t limit = 256;
    ASSERT_GE(saved.rlim_cur, limit);
    const int count = 300;
    std::vector<Handle> handles;
    for (int i = 0; i < count; ++i) {
        Data data;
        data.fd = i - count;
        data.events = FDPoll::Readable;
        data.onError = [&, i](Handle h, int error, const std::wstring& text) {
            // Removing from here is harmless: the registration has already left.
            mux.Remove(h);
            errors.Push(std::to_string(i) + ":" + std::to_string(error) + ":" +
                        (text.empty() ? "no text" : "text"));
        };
        handles.push_back(mux.Add(std::move(data)));
    }
    rlimit lowered = saved;
    lowered.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    mux.StartOrSignal();
    const bool reported = errors.WaitFor(count);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(reported);
    Settle(mux);
    const auto entries = errors.Entries();
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(entries[i], std::to_string(i) + ":" + std::to_string(EINVAL) + ":text");
        EXPECT_FALSE(handles[i].IsAlive());
    }
    mux.Add(Watch(pipe.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
        calls.Push("event");
        return false;
    }));
    pipe.Put();
    EXPECT_TRUE(calls.WaitFor(1));
}

TEST(SocketMultiplexorTest, DestructionDropsRegistrationsWithoutCallingThem) {
    auto owned = std::make_shared<int>(0);
    Recorder calls;
    Pipe pipe;
    {
        SocketMultiplexor mux;
        Data data = Watch(pipe.ReadFd(), FDPoll::Readable, [&, owned](int, Handle, Data&) {
            calls.Push("event");
            return true;
        });
        data.onError = [&, owned](Handle, int, const std::wstring&) { calls.Push("error"); };
        data.timeout.emplace(DateTime::PosInfinity(), [&, owned](Handle) { calls.Push("t"); });
        mux.Add(std::move(data));
        EXPECT_EQ(owned.use_count(), 4);
    }
    EXPECT_EQ(owned.use_count(), 1);
    EXPECT_TRUE(calls.Entries().empty());
}

// Waits for one byte on the descriptor, within the bound.
bool AwaitByte(int fd) {
    pollfd record{fd, POLLIN, 0};
    const int ms = static_cast<int>(std::chrono::milliseconds(kBound).count());
    if (::poll(&record, 1, ms) != 1) return false;
    char byte;
    return ::read(fd, &byte, 1) == 1;
}

TEST(SocketMultiplexorTest, BothSidesOfAForkKeepWatching) {
#if defined(OVRA_THREAD_SANITIZER)
    GTEST_SKIP() << "ThreadSanitizer ends a fork child of a threaded process that starts a thread";
#endif
    // Each side keeps one inherited registration and drops the other, so that no byte is
    // read by the wrong process; the handshake pipes order the two sides.
    Pipe forParent, forChild, parentDone, childDone;
    Recorder calls;
    SocketMultiplexor mux;
    auto record = [&](Pipe& pipe, const char* name) {
        return [&, name](int, Handle, Data&) {
            pipe.Take();
            calls.Push(name);
            return true;
        };
    };
    const Handle parentHandle =
        mux.Add(Watch(forParent.ReadFd(), FDPoll::Readable, record(forParent, "parent")));
    const Handle childHandle =
        mux.Add(Watch(forChild.ReadFd(), FDPoll::Readable, record(forChild, "child")));
    // Make sure the thread runs when the fork comes.
    Settle(mux);

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The fork alone starts no thread in the child (one that only execs must not);
        // its first use of the multiplexor, this Remove, starts the loop again.
        bool ok = test::ThreadsOfThisProcess() == 1;
        mux.Remove(parentHandle);
        childDone.Put();
        ok = AwaitByte(parentDone.ReadFd()) && ok;
        forChild.Put();
        ok = ok && calls.WaitFor(1) && calls.Entries()[0] == "child";
        // A registration made after the fork works as well.
        Pipe fresh;
        mux.Add(Watch(fresh.ReadFd(), FDPoll::Readable, record(fresh, "fresh")));
        fresh.Put();
        ok = ok && calls.WaitFor(2) && calls.Entries()[1] == "fresh";
        ::_exit(ok ? 0 : 1);
    }
    mux.Remove(childHandle);
    parentDone.Put();
    ASSERT_TRUE(AwaitByte(childDone.ReadFd()));
    forParent.Put();
    ASSERT_TRUE(calls.WaitFor(1));
    EXPECT_EQ(calls.Entries(), std::vector<std::string>{"parent"});
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SocketMultiplexorTest, ACallbackMayForkAChild) {
    Pipe trigger, after;
    Recorder calls;
    SocketMultiplexor mux;
    pid_t child = -1;
    mux.Add(Watch(trigger.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
        trigger.Take();
        child = ::fork();
        if (child == 0) ::_exit(0);
        calls.Push("forked");
        return false;
    }));
    trigger.Put();
    ASSERT_TRUE(calls.WaitFor(1));
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The parent's loop still wakes for new registrations.
    mux.Add(Watch(after.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
        calls.Push("after");
        return false;
    }));
    after.Put();
    ASSERT_TRUE(calls.WaitFor(2));
    EXPECT_EQ(calls.Entries().back(), "after");
}

// Arranges that a callback forks while another thread's fork is under way: the first hook of
// the other fork (built before the multiplexor, so it runs before the multiplexor's) starts
// the callback and returns once that callback waits for this fork to end.
class ForkInCallbackTrigger : public ForkHandler {
public:
    explicit ForkInCallbackTrigger(Pipe& trigger) : trigger_(trigger) {}
    void Arm() { armed_ = true; }
    void NoteCallbackThread() {
        callback_ = ::pthread_self();
        callbackKnown_ = true;
    }
    void OnBeforeFork() override {
        if (!armed_.exchange(false)) return;
        trigger_.Put();
        const auto limit = std::chrono::steady_clock::now() + kBound;
        while (!(callbackKnown_ && ovra::detail::IsWaitingToFork(callback_.load())) &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    Pipe& trigger_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> callbackKnown_{false};
    std::atomic<pthread_t> callback_{};
};

// Forks of the loop's callback and of another thread at once each return, and the loop
// goes on in the parent.
int FailuresOfAForkBesideACallbacksFork() {
    Pipe trigger, after;
    ForkInCallbackTrigger hook(trigger);
    Recorder calls;
    SocketMultiplexor mux;
    mux.Add(Watch(trigger.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
        trigger.Take();
        hook.NoteCallbackThread();
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        if (child > 0) ::waitpid(child, nullptr, 0);
        calls.Push("callback forked");
        return false;
    }));
    Settle(mux);
    hook.Arm();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child < 0 || ::waitpid(child, nullptr, 0) != child) return 1;
    if (!calls.WaitFor(1)) return 2;
    mux.Add(Watch(after.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
        after.Take();
        calls.Push("after");
        return false;
    }));
    after.Put();
    if (!calls.WaitFor(2) || calls.Entries().back() != "after") return 3;
    return 0;
}

// A deadlock would stall the run: the case runs in a fresh run of the program, bounded.
TEST(SocketMultiplexorDeathTest, ACallbacksForkBesideAnotherThreadsForkReturns) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(120);
            std::_Exit(FailuresOfAForkBesideACallbacksFork());
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Set once the thread that called NoteThisThreadsEnd has ended: its thread-local objects go
// before a join of it returns. (The system lists a thread a little longer: it clears the
// thread's id for the join before it forgets the thread.)
struct EndNote {
    std::atomic<bool>* ended = nullptr;
    ~EndNote() {
        if (ended) ended->store(true);
    }
};
thread_local EndNote endNote;
void NoteThisThreadsEnd(std::atomic<bool>& ended) { endNote.ended = &ended; }

// Whether the thread `tid` of this process sleeps (blocked in a wait).
bool ThreadSleeps(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    const auto paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() &&
           (text[paren + 2] == 'S' || text[paren + 2] == 'D');
}

// Has another thread stop or destroy the multiplexor while a fork is under way and the loop
// waits in its callback to fork as well: built after the multiplexor, its hook before the fork
// runs once the loop has been left parked. It lets the stopping thread go and returns once
// that thread's call has returned or waits.
class StopDuringTheFork : public ForkHandler {
public:
    StopDuringTheFork(std::unique_ptr<SocketMultiplexor>& mux, bool destroy,
                      const std::atomic<bool>& loopEnded)
        : mux_(mux), destroy_(destroy), loopEnded_(loopEnded) {
        stopper_ = std::thread([this] {
            tid_ = ::gettid();
            const auto limit = std::chrono::steady_clock::now() + kBound;
            while (!go_ && std::chrono::steady_clock::now() < limit) ::sched_yield();
            if (destroy_) {
                mux_.reset();
            } else {
                mux_->Stop();
            }
            loopLeftFirst_ = loopEnded_.load();
            returned_ = true;
        });
        const auto limit = std::chrono::steady_clock::now() + kBound;
        while (tid_ == 0 && std::chrono::steady_clock::now() < limit) ::sched_yield();
    }
    ~StopDuringTheFork() override {
        go_ = true;
        if (stopper_.joinable()) stopper_.join();
    }
    void Arm() { armed_ = true; }
    void OnBeforeFork() override {
        if (!armed_.exchange(false)) return;
        go_ = true;
        const auto limit = std::chrono::steady_clock::now() + kBound;
        while (!returned_ && !ThreadSleeps(tid_) && std::chrono::steady_clock::now() < limit)
            ::sched_yield();
    }
    // After the stopping thread's call returned: whether the loop had left by then.
    bool Finish() {
        go_ = true;
        stopper_.join();
        return returned_ && loopLeftFirst_;
    }

private:
    std::unique_ptr<SocketMultiplexor>& mux_;
    bool destroy_;
    const std::atomic<bool>& loopEnded_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> go_{false};
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> returned_{false};
    std::atomic<bool> loopLeftFirst_{false};
    std::thread stopper_;
};

// A Stop or destruction made while the loop is parked for another thread's fork holds: the
// loop is not taken up again after the fork, and it has left when the call returns.
int FailuresOfAStopOfAParkedLoop(bool destroy) {
    Pipe trigger;
    ForkInCallbackTrigger hook(trigger);
    Recorder calls;
    // Before the multiplexor: its loop thread may note its end as the multiplexor goes.
    std::atomic<bool> loopEnded{false};
    auto mux = std::make_unique<SocketMultiplexor>();
    std::atomic<pid_t> loopTid{0};
    Pipe spare;
    mux->Add(Deadline(spare.ReadFd(), DateTime::NegInfinity(), [&](Handle) {
        NoteThisThreadsEnd(loopEnded);
        loopTid = ::gettid();
    }));
    mux->Add(Watch(trigger.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
        trigger.Take();
        hook.NoteCallbackThread();
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        if (child > 0) ::waitpid(child, nullptr, 0);
        calls.Push("callback forked");
        return false;
    }));
    const auto limit = std::chrono::steady_clock::now() + kBound;
    while (loopTid == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (loopTid == 0) return 1;
    StopDuringTheFork stopper(mux, destroy, loopEnded);
    hook.Arm();
    stopper.Arm();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child < 0 || ::waitpid(child, nullptr, 0) != child) return 2;
    if (!stopper.Finish()) return 3;
    if (!calls.WaitFor(1)) return 4;
    return loopEnded ? 0 : 5;
}

int FailuresOfAParkedLoopStopped() { return FailuresOfAStopOfAParkedLoop(false); }
int FailuresOfAParkedLoopDestroyed() { return FailuresOfAStopOfAParkedLoop(true); }

// A Stop made while a callback is about to fork, with no other fork under way: the callback
// forks once the stopping thread waits for the loop, and the hook before its fork must not
// wait for that thread.
int FailuresOfAStopWhileACallbackForks() {
    Pipe trigger;
    Recorder calls;
    std::atomic<bool> loopEnded{false};
    SocketMultiplexor mux;
    std::atomic<pid_t> loopTid{0};
    std::atomic<pid_t> stopperTid{0};
    mux.Add(Watch(trigger.ReadFd(), FDPoll::Readable, [&](int, Handle, Data&) {
        trigger.Take();
        NoteThisThreadsEnd(loopEnded);
        loopTid = ::gettid();
        const auto limit = std::chrono::steady_clock::now() + kBound;
        while ((stopperTid == 0 || !ThreadSleeps(stopperTid)) &&
               std::chrono::steady_clock::now() < limit)
            ::sched_yield();
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        if (child > 0) ::waitpid(child, nullptr, 0);
        calls.Push("callback forked");
        return false;
    }));
    trigger.Put();
    const auto limit = std::chrono::steady_clock::now() + kBound;
    while (loopTid == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (loopTid == 0) return 1;
    std::thread stopper([&] {
        stopperTid = ::gettid();
        mux.Stop();
    });
    stopper.join();
    if (!calls.WaitFor(1)) return 2;
    return loopEnded ? 0 : 3;
}

// A Stop that returned early, or a loop started again, would leave the loop running; a
// multiplexor destroyed then aborts; a Stop holding what the hook before a callback's fork
// takes would wait for ever. Each case runs in a fresh run of the program, bounded.
TEST(SocketMultiplexorDeathTest, AStopBesideAForkHolds) {
    struct Case {
        const char* what;
        int (*run)();
    };
    const Case cases[] = {
        {"Stop of a loop parked for another thread's fork", FailuresOfAParkedLoopStopped},
        {"destruction of a loop parked for another thread's fork", FailuresOfAParkedLoopDestroyed},
        {"Stop while a callback forks", FailuresOfAStopWhileACallbackForks},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                ::alarm(120);
                std::_Exit(c.run());
            },
            ::testing::ExitedWithCode(0), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace ovra::communication
