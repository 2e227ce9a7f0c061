#include "installer/platform/rpm_exec.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream.hpp>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "base/files/remove_tree.h"
#include "base/process/process.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"
#include "installer/platform/child_output.h"
#include "installer/platform/list_text.h"

namespace ovra::zenkard {
namespace {

// Long enough for a large package's scripts on a slow disk; a run that takes longer hangs.
constexpr std::chrono::milliseconds kDefaultTimeLimit = std::chrono::minutes(15);

std::atomic<std::chrono::milliseconds::rep> g_timeLimit{kDefaultTimeLimit.count()};

constexpr std::chrono::milliseconds kDefaultLockWaitLimit = std::chrono::minutes(10);
std::atomic<std::chrono::milliseconds::rep> g_lockWaitLimit{kDefaultLockWaitLimit.count()};

std::wstring Decoded(std::string_view bytes) {
    return DecodeToWString(BinaryStringView(bytes.data(), bytes.size()), Encoding::UTF8);
}

// Whether the environment entry `entry` sets the variable `name`.
bool Sets(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

// The installer's environment as it is, byte for byte, but that rpm writes its messages in
// English: the installer reads them ("error:" lines, a package "is not installed", a lock it
// cannot take). So LC_MESSAGES is C and LANGUAGE, a list of languages to prefer, is left
// out. A user's LC_ALL would outweigh LC_MESSAGES: it is left out too, and its locale set for
// each other category instead. Package scripts so keep the user's character set, collation
// and formats; their messages are English too.
std::vector<std::string> RpmEnvironment() {
    static constexpr std::string_view kOtherCategories[] = {
        "LC_CTYPE", "LC_NUMERIC", "LC_TIME",      "LC_COLLATE",     "LC_MONETARY",      "LC_PAPER",
        "LC_NAME",  "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};
    // An empty LC_ALL counts as unset: it stays as it is.
    const char* const all = std::getenv("LC_ALL");
    const bool spread = all && *all;
    const auto replaced = [spread](std::string_view entry) {
        if (Sets(entry, "LC_MESSAGES") || Sets(entry, "LANGUAGE")) return true;
        if (!spread) return false;
        if (Sets(entry, "LC_ALL")) return true;
        return std::any_of(std::begin(kOtherCategories), std::end(kOtherCategories),
                           [entry](std::string_view name) { return Sets(entry, name); });
    };
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!replaced(*entry)) entries.emplace_back(*entry);
    }
    if (spread) {
        for (const std::string_view name : kOtherCategories) {
            entries.push_back(std::string(name) + "=" + all);
        }
    }
    entries.emplace_back("LC_MESSAGES=C");
    return entries;
}

ovra::Process RunWithEnglishMessages(const std::wstring& program,
                                     const std::vector<std::wstring>& args) {
    return ovra::Process::Run(ovra::RunParams(program, args)
                                  .SetEnvironmentBytes(RpmEnvironment())
                                  .SetIPC(ovra::IPC_PIPES));
}

}  // namespace

std::chrono::milliseconds RpmExec::TimeLimit() {
    return std::chrono::milliseconds(g_timeLimit.load());
}

void RpmExec::SetTimeLimit(std::chrono::milliseconds limit) { g_timeLimit = limit.count(); }

std::chrono::milliseconds RpmExec::LockWaitLimit() {
    return std::chrono::milliseconds(g_lockWaitLimit.load());
}

void RpmExec::SetLockWaitLimit(std::chrono::milliseconds limit) { g_lockWaitLimit = limit.count(); }

const boost::filesystem::path& RpmExec::LocalDatabase() {
    static const boost::filesystem::path database = [] {
        const std::optional<boost::filesystem::path> home = CreatePlatformDirsLinux()->GetHomeDir();
        const boost::filesystem::path relative = ".local/share/local_rpm_db";
        return home && !home->empty() ? *home / relative : relative;
    }();
    return database;
}

const std::optional<boost::filesystem::path>& RpmExec::SystemDatabase() {
    static const std::optional<boost::filesystem::path> database =
        []() -> std::optional<boost::filesystem::path> {
        std::string output;
        try {
            ovra::Process rpm = RunWithEnglishMessages(L"rpm", {L"--eval", L"%{_dbpath}"});
            rpm.StdIn().close();
            const std::optional<int> code = Finish(rpm, [&](char mark, std::string_view bytes) {
                if (mark == 'o') output.append(bytes);
            });
            if (code != 0) return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!output.empty() && output.back() == '\n') output.pop_back();
        const boost::filesystem::path path(output);
        if (output.find('\n') != std::string::npos || !path.is_absolute()) return std::nullopt;
        return path;
    }();
    return database;
}

std::unique_ptr<ovra::Process> RpmExec::Run(const std::vector<std::wstring>& options,
                                            const std::vector<std::wstring>& operands,
                                            bool perUser) {
    const boost::filesystem::path& database = LocalDatabase();
    std::vector<std::wstring> args;
    if (perUser) {
        if (!PrepareLocalRun(database)) {
            ZK_LOG_ERROR(L"Unable prepare per local run");
            return nullptr;
        }
        args.push_back(L"--dbpath");
        args.push_back(PathToWide(database));
    } else if (const std::optional<boost::filesystem::path>& system = SystemDatabase();
               system && !PrepareLocalRun(*system)) {
        // rpm then makes it itself, as it would have anyway.
        ZK_LOG_INFO(L"rpm dbpath %1% not prepared", PathToWide(*system));
    }
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(L"--verbose");
    args.push_back(L"--");
    args.insert(args.end(), operands.begin(), operands.end());
    ZK_LOG_TRACE(L"Run %1% cmd with args %2%", L"rpm", ListText(args));
    auto rpm = std::make_unique<ovra::Process>(RunWithEnglishMessages(L"rpm", args));
    // Nothing is ever typed in: a package script that reads its input ends at once.
    rpm->StdIn().close();
    return rpm;
}

std::optional<int> RpmExec::Finish(
    ovra::Process& rpm, const std::function<void(char mark, std::string_view bytes)>& onData) {
    const std::chrono::milliseconds limit = TimeLimit();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = ReadChildOutput(rpm, deadline, onData);
    if (ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        ended = rpm.Wait(boost::posix_time::milliseconds(std::max<int64_t>(left.count(), 0)));
    }
    if (!ended) {
        ZK_LOG_ERROR(L"rpm did not end within %1% ms, stopped",
                     static_cast<int64_t>(limit.count()));
        rpm.Kill();
        return std::nullopt;
    }
    return rpm.GetExitCode();
}

bool PrepareLocalRun(const boost::filesystem::path& database) {
    boost::system::error_code error;
    const boost::filesystem::file_status status = boost::filesystem::status(database, error);
    if (!error && boost::filesystem::exists(status)) {
        ZK_LOG_INFO(L"rpm dbpath %1% exists", PathToWide(database));
        return true;
    }
    // Made beside its path and renamed into place once whole: an initialisation cut short
    // (the run killed) would otherwise leave a database that no later run can write to.
    const boost::filesystem::path aside =
        database.parent_path() /
        (database.filename().native() + ".init-" + std::to_string(getpid()));
    ovra::filesystem::RemoveTree(aside, error);
    boost::filesystem::create_directories(aside, error);
    ZK_LOG_INFO(L"init rpm dbpath %1% ", PathToWide(database));
    ovra::Process rpmdb =
        RunWithEnglishMessages(L"rpmdb", {L"--initdb", L"--dbpath", PathToWide(aside)});
    rpmdb.StdIn().close();
    const std::optional<int> code = LogProcess(rpmdb);
    ZK_LOG_DEBUG(L"init rpm dbpath finished with code %1% ", code.value_or(-1));
    if (code == 0) boost::filesystem::rename(aside, database, error);
    if (code != 0 || error) ovra::filesystem::RemoveTree(aside, error);
    // Another run may have put its database in place meanwhile: that one serves as well.
    return code == 0 && boost::filesystem::exists(database, error);
}

std::optional<int> LogProcess(ovra::Process& process, std::string* errors) {
    const auto logLine = [](char mark) {
        return [mark](const std::string& line) {
            ZK_LOG_TRACE(L"%1%-> %2%", std::wstring(1, static_cast<wchar_t>(mark)), Decoded(line));
        };
    };
    LineSplitter out(logLine('o'));
    LineSplitter err([&logLine, errors](const std::string& line) {
        logLine('e')(line);
        // rpm lists the problems that made it refuse a transaction (no room on a file
        // system, a conflict) as lines that begin with a tab, under no "error:" line.
        const std::size_t text = line.find_first_not_of('\t');
        const bool problem = text != 0 && text != std::string::npos;
        if (!errors || (line.rfind("error:", 0) != 0 && !problem)) return;
        if (!errors->empty()) errors->append("; ");
        errors->append(problem ? line.substr(text) : line);
    });
    const std::optional<int> code = RpmExec::Finish(
        process, [&](char mark, std::string_view bytes) { (mark == 'o' ? out : err).Add(bytes); });
    out.Flush();
    err.Flush();
    return code;
}

}  // namespace ovra::zenkard
