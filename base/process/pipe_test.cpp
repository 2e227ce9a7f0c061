/*
 * Exercises named and descriptor pipes against the real system: FIFOs under /tmp/.ovra_pipe,
 * forked children, threads, signals and another user's files. A typical case makes a server with
 * Pipe::Create, reaches it with Pipe::Open and Connect, and checks the error code: 1 for reading,
 * 2 for writing, 3 for creating or connecting, 4 for opening a name. Create has to come before
 * Open, since opening a named client fails when no file stands at the name. Cases share the pipe
 * folder and the process's stderr, so names are unique to each call and logged failures are
 * captured where their text matters.
 */
#include "base/process/pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <regex>
#include <string>

#include "base/process/named_mutex.h"
#include "base/process/pipe_folder.h"
#include "base/process/process_test_support.h"
#include "base/text/encoding.h"

namespace ovra {
namespace {

using ovra::testing::EndsInTime;
using ovra::testing::Exists;
using ovra::testing::MeetAt;

using boost::posix_time::milliseconds;

// Pipe names no other test program uses.
std::wstring UniquePipeName() {
    // The pid separates processes running at once, the salt separates this run from leftovers of
    // an earlier one with the same pid, and the counter separates calls. The third call in process
    // 812 gives ovra_test_pipe_812_<salt>_3.
    static std::atomic<int> counter{0};
    static const unsigned salt = std::random_device()();
    return L"ovra_test_pipe_" + std::to_wstring(::getpid()) + L"_" + std::to_wstring(salt) + L"_" +
           std::to_wstring(++counter);
}

// The folder is spelled out here instead of being asked from Pipe, so a change of location shows
// up as failing tests.
std::string PathOf(const std::wstring& name) {
    const std::wstring path = L"/tmp/.ovra_pipe/" + name;
    return EncodeString<Encoding::UTF8>(path.data(), path.size(), ExceptionThrowPolicy());
}

// F_GETFD fails on a closed number. The answer holds only until that number is handed out again,
// so ask before opening anything else.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// What `f` throws as E: its code and message; code 0 when it throws nothing.
template <class E, class F>
std::pair<int, std::wstring> CodeAndMessageOf(F&& f) {
    // An exception that is not an E passes through and fails the test, so the type is checked
    // together with the code.
    try {
        f();
    } catch (const E& e) {
        return {e.ErrorCode(), e.ErrorMessage()};
    }
    return {0, L""};
}

// Reads exactly `size` bytes.
std::string ReadExactly(Pipe& pipe, std::size_t size) {
    std::string data(size, '\0');
    // A read may return fewer bytes than asked, so each round continues after the bytes already
    // there. If the writer goes away early, Read throws and the loop ends.
    for (std::size_t got = 0; got < size;) got += pipe.Read(&data[got], size - got);
    return data;
}

// A child process running `body`, with a plain pipe to hear from the parent when to end.
class Child {
public:
    // The child never returns from this constructor: it leaves through _exit, so copies of the
    // parent's objects are not destroyed there. Otherwise the copy of a server pipe would remove
    // the FIFO the parent still uses.
    explicit Child(const std::function<int(int command)>& body) {
        int command[2];
        if (::pipe(command) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(command[1]);
            // Stays 100 when the body throws, so a test that expects exit code 0 sees the failure.
            int code = 100;
            try {
                code = body(command[0]);
            } catch (...) {
            }
            ::_exit(code);
        }
        ::close(command[0]);
        // The parent keeps just the write end. Closing it is the signal: the child's read then
        // returns 0.
        command_ = command[1];
    }
    // The command pipe is closed before the wait. In the other order a child still reading from it
    // would never end, and the wait would not either.
    ~Child() {
        if (command_ >= 0) ::close(command_);
        if (pid_ > 0) Wait();
    }
    // Lets the child end (its read of the command pipe returns).
    void Release() {
        ::close(command_);
        // Keeps the destructor from closing the same number a second time, when it may belong to
        // another file.
        command_ = -1;
    }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // -1 stands for a child ended by a signal; it cannot be mistaken for an exit code, which
        // lies in 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int command_ = -1;
};

TEST(PipeTest, TwoProcessesTalkOverAFifoWithATimeOut) {
    const std::wstring name = UniquePipeName();
    // Made before the fork, so the FIFO is there when the child opens it by name.
    Pipe server = Pipe::Create(name, Pipe::ReadOnly);

    Child writer([&](int command) {
        Pipe client = Pipe::Open(name, Pipe::WriteOnly);
        client.Connect();
        client.GetStream() << "hello over a fifo" << std::flush;
        char c;
        (void)!::read(command, &c, 1);  // until the parent is done
        return 0;
    });
    // Until this opens the reading side, the child's Connect gets ENXIO and tries again every 10
    // ms.
    server.Connect();
    EXPECT_TRUE(server.IsValid());
    EXPECT_EQ(ReadExactly(server, 17), "hello over a fifo");

    // The writer is connected but sends nothing.
    server.SetTimeout(milliseconds(200));
    char byte;
    const auto start = std::chrono::steady_clock::now();
    // Read looks at the clock only after a poll round that found nothing, so it may end later than
    // 200 ms but not earlier.
    EXPECT_EQ(CodeAndMessageOf<PipeTimeoutException>([&] { server.Read(&byte, 1); }),
              std::make_pair(1, std::wstring(L"Превышен таймаут операции чтения из пайпа")));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

    // Once the writer is gone the read ends instead of spinning.
    writer.Release();
    EXPECT_EQ(writer.Wait(), 0);
    // Without a time limit the error can only come from the closed writing side, not from the
    // clock.
    server.SetTimeout(boost::posix_time::pos_infin);
    EXPECT_EQ(CodeAndMessageOf<PipeException>([&] { server.Read(&byte, 1); }).first, 1);
}

TEST(PipeTest, ServerPipeOwnsItsFifo) {
    const std::wstring name = UniquePipeName();
    const std::string path = PathOf(name);
    {
        Pipe server = Pipe::Create(name, Pipe::ReadWrite);
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        // 0077 covers the bits of group and others; a mode of 0600 leaves none of them set.
        EXPECT_EQ(st.st_mode & 0077, 0u) << "only its owner may use it";
        EXPECT_EQ(server.FileName().string(), path);

        testing::StderrCapture log;
        EXPECT_EQ(
            CodeAndMessageOf<PipeException>([&] { Pipe::Create(name, Pipe::ReadWrite); }).first, 3);
        EXPECT_NE(log.Finish().find("Не удалось создать Pipe с именем"), std::string::npos);
        // The second server's constructor throws, so its destructor, which would unlink the FIFO,
        // does not run.
        EXPECT_TRUE(Exists(path)) << "a failed Create leaves the existing FIFO alone";
    }
    EXPECT_FALSE(Exists(path));
    Pipe again = Pipe::Create(name, Pipe::ReadWrite);
    again.Close();
    // Close has removed the FIFO and released the mark. The destructor calls Close again later,
    // finds no file and has no descriptor left to close.
    EXPECT_FALSE(Exists(path));
}

TEST(PipeTest, OpeningAMissingFifoFailsAndIsLogged) {
    const std::wstring name = UniquePipeName();
    testing::StderrCapture log;
    // Code 4 comes from the client's constructor. A FIFO that disappears between Open and Connect
    // gives code 3 instead.
    EXPECT_EQ(
        CodeAndMessageOf<PipeException>([&] { Pipe::Open(name, Pipe::ReadWrite); }),
        std::make_pair(4, L"Не удалось открыть Pipe с именем " + name + L": Файл не существует"));
    EXPECT_NE(log.Finish().find("Файл не существует"), std::string::npos);
}

TEST(PipeTest, NamesThatLeaveTheFolderAreRefused) {
    // The name is checked before the folder is opened. The same refusal has code 3 from Create and
    // 4 from Open.
    for (const std::wstring& name : {std::wstring(L""), std::wstring(L"."), std::wstring(L".."),
                                     L"../" + UniquePipeName(), L"a/" + UniquePipeName()}) {
        EXPECT_EQ(
            CodeAndMessageOf<PipeException>([&] { Pipe::Create(name, Pipe::ReadWrite); }).first, 3)
            << name;
        EXPECT_EQ(CodeAndMessageOf<PipeException>([&] { Pipe::Open(name, Pipe::ReadWrite); }).first,
                  4)
            << name;
    }
}

TEST(PipeTest, ConnectRefusesWhatIsNoFifoOfThisUser) {
    Pipe::MakeFullPipePath(L"");  // the folder exists
    const std::wstring fileName = UniquePipeName(), linkName = UniquePipeName();
    const std::string file = PathOf(fileName), link = PathOf(linkName);
    testing::TempDir dir;
    const std::string target = (dir / "secret").string();
    testing::WriteFile(target, "secret");
    ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    for (const std::wstring& name : {fileName, linkName}) {
        // Open succeeds for both, because it only asks whether something stands at the name.
        // Connect then looks at the type without following links, so the link counts as a link and
        // not as its target.
        Pipe client = Pipe::Open(name, Pipe::ReadWrite);
        EXPECT_EQ(CodeAndMessageOf<PipeException>([&] { client.Connect(); }).first, 3) << name;
        EXPECT_FALSE(client.IsValid());
    }
    EXPECT_EQ(testing::ReadFile(target), "secret");
    ::unlink(file.c_str());
    ::unlink(link.c_str());
}

// Connect never waits for the other side beyond the pipe's time-out: a writer without a
// reader gives up, a reader is open at once and its read waits for data.
TEST(PipeTest, ConnectHonoursItsTimeOut) {
    const std::wstring name = UniquePipeName();
    Pipe server = Pipe::Create(name, Pipe::ReadOnly);
    server.SetTimeout(milliseconds(200));
    // -2 is no code the pipe uses: it remains if the call never finishes, while 0 means that it
    // finished without an error.
    std::pair<int, std::wstring> serverError{-2, L""};
    EXPECT_TRUE(EndsInTime(
        [&] { serverError = CodeAndMessageOf<PipeException>([&] { server.Connect(); }); },
        [&] { MeetAt(PathOf(name), O_WRONLY); }));
    EXPECT_EQ(serverError.first, 0);
    char byte;
    EXPECT_EQ(CodeAndMessageOf<PipeTimeoutException>([&] { server.Read(&byte, 1); }).first, 1);
    // Takes the reader away but leaves the FIFO in place, so the client below finds the name and
    // gets ENXIO on opening.
    server.Disconnect();

    Pipe client = Pipe::Open(name, Pipe::WriteOnly);
    client.SetTimeout(milliseconds(200));
    std::pair<int, std::wstring> clientError{-2, L""};
    EXPECT_TRUE(EndsInTime(
        [&] { clientError = CodeAndMessageOf<PipeTimeoutException>([&] { client.Connect(); }); },
        [&] { MeetAt(PathOf(name), O_RDONLY); }));
    EXPECT_EQ(clientError.first, 3);
    EXPECT_FALSE(client.IsValid());

    // With the other side there, both connect and talk.
    server.Connect();
    // Both run on one thread, so the reader has to connect first; a writer connecting first would
    // wait alone until its time-out.
    client.Connect();
    EXPECT_EQ(client.Write("hi", 2), 2u);
    EXPECT_EQ(ReadExactly(server, 2), "hi");
}

// Another user's FIFO is refused before it is opened: opening it would wait for its writer.
TEST(PipeTest, ConnectChecksTheOwnerBeforeOpening) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a FIFO of another user";
    Pipe::MakeFullPipePath(L"");  // the folder exists
    const std::wstring name = UniquePipeName();
    const std::string path = PathOf(name);
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
    // Each mode meets the opposite side at the path, so a Connect that did open the FIFO would not
    // stay stuck.
    for (const Pipe::Mode mode : {Pipe::ReadOnly, Pipe::WriteOnly, Pipe::ReadWrite}) {
        SCOPED_TRACE(mode);
        Pipe client = Pipe::Open(name, mode);
        std::pair<int, std::wstring> error{-2, L""};
        EXPECT_TRUE(
            EndsInTime([&] { error = CodeAndMessageOf<PipeException>([&] { client.Connect(); }); },
                       [&] { MeetAt(path, mode == Pipe::ReadOnly ? O_WRONLY : O_RDONLY); }));
        EXPECT_EQ(error.first, 3);
        EXPECT_FALSE(client.IsValid());
    }
    ::unlink(path.c_str());
}

// Another local user plants a FIFO at the lock file of a server's mark, whose name anyone can
// work out from the pipe's name: creating the pipe fails at once instead of waiting for good.
TEST(PipeTest, AFifoAtTheMarksLockFileIsRefusedAtOnce) {
    const std::wstring name = UniquePipeName();
    NamedMutex::TryLock(UniquePipeName() + L"_folder", 0, false);  // the lock folder is made
    // Has to match the path NamedMutex gives the mark's lock file, or the FIFO would stand where
    // nobody looks.
    const std::string lock =
        detail::MutexLockFolder() + "/mt_" + testing::Utf8(pipe::detail::PipeMarkName(name));
    ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(lock.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
    }
    std::pair<int, std::wstring> error{-2, L""};
    EXPECT_TRUE(EndsInTime(
        [&] {
            error = CodeAndMessageOf<PipeException>([&] { Pipe::Create(name, Pipe::ReadOnly); });
        },
        [&] { MeetAt(lock, O_WRONLY); }));
    EXPECT_EQ(error.first, 3);
    // The mark is taken before the FIFO is made, so a refused mark leaves nothing in the pipe
    // folder.
    EXPECT_FALSE(Exists(PathOf(name)));
    ::unlink(lock.c_str());
}

// A writer whose reader has gone gets a write error; the process is not ended by SIGPIPE.
TEST(PipeTest, AWriteWithoutAReaderIsAnError) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    Pipe writer = Pipe::Open(fds[1], true, Pipe::WriteOnly);
    // Returns at once: a descriptor pipe is connected from the start.
    writer.Connect();
    EXPECT_EQ(CodeAndMessageOf<PipeException>([&] { writer.Write("x", 1); }).first, 2);
    EXPECT_ANY_THROW(writer.GetStream() << "lost" << std::flush);
    // Compares only the beginning, since the system's error text follows it.
    EXPECT_EQ(writer.GetStream()->GetLastError().rfind(L"Ошибка при записи данных в Pipe: ", 0),
              0u);
    // The write blocks SIGPIPE for its own duration and takes the raised signal away before
    // unblocking it.
    sigset_t pending;
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_FALSE(::sigismember(&pending, SIGPIPE)) << "no signal left behind";
}

// A server that ended without removing its FIFO leaves it to the next sweep; the FIFOs of
// live servers stay.
TEST(PipeTest, FifosOfEndedServersAreSwept) {
    const std::wstring ended = UniquePipeName(), live = UniquePipeName();
    Child child([&](int) {
        Pipe server = Pipe::Create(ended, Pipe::ReadOnly);
        ::_exit(0);  // no destructor runs
        return 1;
    });
    // Exit code 0 shows that Create worked in the child; an exception would give 100. The wait
    // also makes sure the server has ended before the sweep.
    EXPECT_EQ(child.Wait(), 0);
    Pipe server = Pipe::Create(live, Pipe::ReadOnly);
    // Shows that the file was still there, so its removal is the work of the sweep below.
    ASSERT_TRUE(Exists(PathOf(ended)));
    pipe::detail::CollectPipeGarbage();
    EXPECT_FALSE(Exists(PathOf(ended)));
    EXPECT_TRUE(Exists(PathOf(live)));
    // The name is free again.
    Pipe again = Pipe::Create(ended, Pipe::ReadOnly);
}

TEST(PipeTest, ModeRefusalsComeBeforeTheSizeCheck) {
    struct Case {
        Pipe::Mode mode;
        bool read;
        // 0 means that nothing is thrown. A refused mode has code 1 for writing too, unlike a
        // failed write, which has 2.
        int expectedCode;
    };
    const Case cases[] = {
        {Pipe::WriteOnly, true, 1}, {Pipe::ReadOnly, false, 1},  // refused even for 0 bytes
        {Pipe::ReadOnly, true, 0},  {Pipe::WriteOnly, false, 0}, {Pipe::ReadWrite, true, 0},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // The read end serves every mode here, because a call for 0 bytes never reaches the
        // descriptor.
        Pipe pipe = Pipe::Open(fds[0], true, c.mode);
        ::close(fds[1]);
        char byte;
        const auto error = CodeAndMessageOf<PipeException>(
            [&] { EXPECT_EQ(c.read ? pipe.Read(&byte, 0) : pipe.Write(&byte, 0), 0u); });
        EXPECT_EQ(error.first, c.expectedCode) << c.mode << (c.read ? " read" : " write");
    }
}

TEST(PipeTest, UnconnectedPipeRefusesReadAndWrite) {
    const std::wstring name = UniquePipeName();
    Pipe server = Pipe::Create(name, Pipe::ReadWrite);
    char byte = 'x';
    // A size of 0 is answered before the connection is checked, so the same call with 1 byte fails
    // and this one does not.
    EXPECT_EQ(server.Read(&byte, 0), 0u);
    EXPECT_EQ(CodeAndMessageOf<PipeException>([&] { server.Read(&byte, 1); }),
              std::make_pair(1, std::wstring(L"Объект не соответсвует реальному пайпу")));
    EXPECT_EQ(CodeAndMessageOf<PipeException>([&] { server.Write(&byte, 1); }).first, 2);
    EXPECT_EQ(CodeAndMessageOf<PipeException>([&] { server.Flush(); }).first, 2);

    testing::StderrCapture log;
    EXPECT_EQ(CodeAndMessageOf<Exception>([&] { server.GetStream(); }).second,
              L"Не было установлено соединение методом Connect()");
    EXPECT_NE(log.Finish().find("Connect()"), std::string::npos);

    // A read-write FIFO connects alone, and is disconnected and connected again.
    server.Connect();
    // One O_RDWR descriptor is both ends of the FIFO, so the bytes written come back to the same
    // pipe.
    EXPECT_EQ(server.Write("ab", 2), 2u);
    EXPECT_EQ(ReadExactly(server, 2), "ab");
    server.Disconnect();
    EXPECT_FALSE(server.IsValid());
    server.Connect();
    EXPECT_TRUE(server.IsValid());
}

TEST(PipeTest, DescriptorPipesCloseOnlyWhatTheyOwn) {
    for (const bool owns : {false, true}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        {
            Pipe pipe = Pipe::Open(fds[0], owns, Pipe::ReadOnly);
            const std::wstring name = L"<fd:" + std::to_wstring(fds[0]) + L">";
            EXPECT_EQ(pipe.Name(), name);
            EXPECT_EQ(pipe.FileName(), boost::filesystem::path(L"/tmp/.ovra_pipe/" + name));
            EXPECT_TRUE(pipe.IsValid());
            pipe.Disconnect();
            EXPECT_FALSE(pipe.IsValid());
            // A descriptor pipe has no folder to open a name in, so once disconnected it cannot
            // connect again.
            EXPECT_EQ(CodeAndMessageOf<PipeException>([&] { pipe.Connect(); }).first, 3);
        }
        EXPECT_EQ(IsOpen(fds[0]), !owns);
        if (!owns) ::close(fds[0]);
        ::close(fds[1]);

        // This time nothing calls Disconnect, so the destructor alone decides whether the
        // descriptor is closed.
        ASSERT_EQ(::pipe(fds), 0);
        { Pipe pipe = Pipe::Open(fds[1], owns, Pipe::WriteOnly); }
        EXPECT_EQ(IsOpen(fds[1]), !owns);
        if (!owns) ::close(fds[1]);
        ::close(fds[0]);
    }
}

TEST(PipeTest, StreamsCarryDataAndReportErrors) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Pipe reader = Pipe::Open(fds[0], true, Pipe::ReadOnly);
    Pipe writer = Pipe::Open(fds[1], true, Pipe::WriteOnly);
    reader.Connect();
    writer.Connect();
    // More than one buffer's worth, written while it is read.
    const std::string big(40000, 'z');
    // Writing on its own thread lets the reader drain the pipe meanwhile, so the writer cannot
    // block for good on a full one.
    boost::thread sending([&] { writer.GetStream() << big << "\nend\n" << std::flush; });
    std::string line;
    std::getline(reader.GetStream(), line);
    EXPECT_EQ(line, big);
    std::getline(reader.GetStream(), line);
    EXPECT_EQ(line, "end");
    sending.join();

    reader.SetTimeout(milliseconds(50));
    // The writer is still open, so the read finds neither data nor an end and runs into the
    // time-out. The exception comes out of the stream with its type kept.
    EXPECT_EQ(CodeAndMessageOf<PipeTimeoutException>([&] { reader.GetStream().get(); }).first, 1);
    EXPECT_EQ(reader.GetStream()->GetLastError(), L"Превышен таймаут операции чтения из пайпа");
}

TEST(PipeTest, ReadStopsAtAThreadInterruption) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Pipe reader = Pipe::Open(fds[0], true, Pipe::ReadOnly);
    std::atomic<bool> interrupted{false};
    boost::thread waiting([&] {
        char byte;
        try {
            reader.Read(&byte, 1);
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    // It does not matter whether the thread has reached Read yet: Boost keeps the request until
    // the next interruption point, and Read has one in every poll round.
    waiting.interrupt();
    waiting.join();
    EXPECT_TRUE(interrupted);
    ::close(fds[1]);
}

TEST(PipeTest, MovedPipesKeepTheirChannelAndStream) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Pipe reader = Pipe::Open(fds[0], true, Pipe::ReadOnly);
    Pipe first = Pipe::Open(fds[1], true, Pipe::WriteOnly);
    first.Connect();
    first.GetStream() << "one" << std::flush;

    // Moved after its stream has been used, so the stream has to go on working with the new owner.
    Pipe second(std::move(first));
    second.GetStream() << "two" << std::flush;
    Pipe third;
    EXPECT_FALSE(third.IsValid());
    EXPECT_EQ(third.Name(), L"");
    third = std::move(second);
    third.GetStream() << "three" << std::flush;
    // 3 + 3 + 5 bytes, in the order of writing across both moves.
    EXPECT_EQ(ReadExactly(reader, 11), "onetwothree");
}

TEST(PipeTest, Names) {
    const std::wstring a = Pipe::GenerateUniquePipeName(), b = Pipe::GenerateUniquePipeName();
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::regex_match(
        EncodeString<Encoding::UTF8>(a.data(), a.size(), ExceptionThrowPolicy()),
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    EXPECT_TRUE(Pipe::WaitPipe(a, 0));
    EXPECT_EQ(Pipe::MakeFullPipePath(L"x").string(), "/tmp/.ovra_pipe/x");
    struct stat st;
    // lstat does not follow links, so a link to a directory at this path would fail the check
    // below.
    ASSERT_EQ(::lstat("/tmp/.ovra_pipe", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(st.st_mode & S_ISVTX) << "sticky, like /tmp";
}

}  // namespace
}  // namespace ovra
