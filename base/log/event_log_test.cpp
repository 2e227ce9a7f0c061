#include "base/log/event_log.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/text/exception.h"

namespace ovra {
namespace {

TEST(EventLogTest, PriorityByType) {
    const std::pair<EventLogEntryType, int> cases[] = {
        {EventLogEntryType::Error, LOG_ERR},
        {EventLogEntryType::Warning, LOG_WARNING},
        {EventLogEntryType::Information, LOG_INFO},
        {static_cast<EventLogEntryType>(7), LOG_INFO},
        {static_cast<EventLogEntryType>(-1), LOG_INFO},
    };
    for (const auto& [type, priority] : cases) {
        EXPECT_EQ(detail::EventLogPriority(type), priority);
    }
}

TEST(EventLogTest, UnencodableTextWritesNothing) {
    EventLog log(L"test");
    EXPECT_THROW(
        log.WriteEntry(std::wstring(1, static_cast<wchar_t>(0xD800)), EventLogEntryType::Error),
        std::exception);
}

// The entries as a syslog daemon would receive them. Run in a child process with a private
// /dev whose "log" socket the child itself reads, so no daemon of the machine is involved.
// Returns 0 when every check held, 77 when the private /dev cannot be had, else the number
// of the first failed check.
int CheckEntriesThroughPrivateSocket() {
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 77;
    // Nothing done here may reach the mounts of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (::mount("none", "/dev", "tmpfs", 0, nullptr) != 0) return 77;
    const int server = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/log");
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return 77;
    }
    auto receive = [&]() {
        char buffer[1024];
        const ssize_t n = ::recv(server, buffer, sizeof buffer, MSG_DONTWAIT);
        return n < 0 ? std::string() : std::string(buffer, n);
    };
    auto endsWith = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() &&
               text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    const std::string tag = "ovra[" + std::to_string(::getpid()) + "]: ";

    // The static form opens the log itself: identity, process id, daemon facility (3 << 3).
    EventLog::WriteEntry(L"source", L"50% done", EventLogEntryType::Information);
    std::string entry = receive();
    if (entry.rfind("<30>", 0) != 0) return 1;
    if (!endsWith(entry, tag + "50% done")) return 2;

    EventLog log(L"source");
    log.Init();
    log.WriteEntry(L"Ошибка диска", EventLogEntryType::Error);
    entry = receive();
    if (entry.rfind("<27>", 0) != 0) return 3;
    if (!endsWith(entry, tag + "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 "
                               "\xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA\xD0\xB0")) {
        return 4;
    }
    log.WriteEntry(L"careful", EventLogEntryType::Warning);
    if (receive().rfind("<28>", 0) != 0) return 5;
    log.WriteEntry(L"seven", static_cast<EventLogEntryType>(7));
    if (receive().rfind("<30>", 0) != 0) return 6;
    log.Close();
    return receive().empty() ? 0 : 7;
}

TEST(EventLogTest, EntriesReachTheSystemLogSocket) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(CheckEntriesThroughPrivateSocket());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private /dev for a system-log socket";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ovra
