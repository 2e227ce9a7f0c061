#include "installer/platform/rpm_commands.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>

#include "base/process/process.h"
#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/platform/child_output.h"
#include "installer/platform/rpm_exec.h"

namespace ovra::zenkard {
namespace {

// How often a run locked out of rpm's database tries again.
constexpr std::chrono::milliseconds kLockRetryPause = std::chrono::milliseconds(500);

std::wstring Decoded(const std::string& bytes) {
    return DecodeToWString(BinaryStringView(bytes.data(), bytes.size()), Encoding::UTF8);
}

// rpm's refusal, without a terminal, to wait for the transaction lock that another
// program holds.
bool LockedOut(const std::string& errors) {
    return errors.find("can't create transaction lock") != std::string::npos;
}

// Runs a command (started anew by `start` for every try) whose output goes to the log;
// false after an ERROR line when rpm could not be started, outlasted its time limit or
// ended with a code other than 0 (`codeFailure`, followed by rpm's error lines when it
// printed any). While another program holds rpm's transaction lock the
// command is tried again, within RpmExec::LockWaitLimit().
bool RunLogged(const std::function<std::unique_ptr<ovra::Process>()>& start,
               const wchar_t* startFailure, const wchar_t* codeFailure, const char* site,
               std::string* errors = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + RpmExec::LockWaitLimit();
    bool told = false;
    for (;;) {
        std::unique_ptr<ovra::Process> rpm = start();
        if (!rpm) {
            ZK_LOG_FOR(site, ERROR, StringView(startFailure));
            return false;
        }
        std::string attempt;
        const std::optional<int> code = LogProcess(*rpm, &attempt);
        if (errors) *errors = attempt;
        if (!code) return false;
        if (*code == 0) return true;
        if (!LockedOut(attempt) || std::chrono::steady_clock::now() >= deadline) {
            if (attempt.empty()) {
                ZK_LOG_FOR(site, ERROR, StringView(codeFailure), *code);
            } else {
                // rpm's own words say why: no room, a conflict, a failing script.
                ZK_LOG_FOR(site, ERROR, StringView(std::wstring(codeFailure) + L": %2%"), *code,
                           Decoded(attempt));
            }
            return false;
        }
        if (!told) {
            ZK_LOG_FOR(site, INFO, L"rpm's database is in use by another program, waiting");
            told = true;
        }
        // rpm offers no wait of its own here: the next try is all there is.
        std::this_thread::sleep_for(kLockRetryPause);
    }
}

// Standard output whole; standard error, which a query does not use, goes to the log so
// that it can neither fill its pipe nor get lost.
std::optional<int> ReadQuery(ovra::Process& rpm, std::string& output) {
    LineSplitter err([](const std::string& line) { ZK_LOG_TRACE(L"e-> %1%", Decoded(line)); });
    const std::optional<int> code = RpmExec::Finish(rpm, [&](char mark, std::string_view bytes) {
        if (mark == 'o') {
            output.append(bytes);
        } else {
            err.Add(bytes);
        }
    });
    err.Flush();
    return code;
}

// rpm's answer, on standard output with code 1, to a query of a package name that the
// database does not hold.
bool SaysNotInstalled(int code, const std::string& output, const std::string& name) {
    return code == 1 && (output == "package " + name + " is not installed" ||
                         output == "package " + name + " is not installed\n");
}

// The whole standard output of a query that ended with code 0; empty after an ERROR about
// `what` when rpm could not be started, outlasted its time limit, ended with another code
// or its output could not be read. When the query asked for the installed package `name`
// and rpm answered that it is not installed, that answer is logged at DEBUG only and
// `notInstalled` is set.
std::optional<std::string> QueryOutput(std::unique_ptr<ovra::Process> rpm, const wchar_t* what,
                                       const char* site, const std::string* name = nullptr,
                                       bool* notInstalled = nullptr) {
    if (!rpm) {
        ZK_LOG_FOR(site, ERROR, L"Unable to query package %1%", std::wstring(what));
        return std::nullopt;
    }
    try {
        std::string output;
        const std::optional<int> code = ReadQuery(*rpm, output);
        if (!code) return std::nullopt;
        ZK_LOG_FOR(site, TRACE, L"Get res [%1%]", Decoded(output));
        if (name && notInstalled && SaysNotInstalled(*code, output, *name)) {
            ZK_LOG_FOR(site, DEBUG, L"Package %1% is not installed", Decoded(*name));
            *notInstalled = true;
            return std::nullopt;
        }
        if (*code != 0) {
            ZK_LOG_FOR(site, ERROR, L"Query %1% exec return %2%", std::wstring(what), *code);
            return std::nullopt;
        }
        return output;
    } catch (const std::exception& e) {
        ZK_LOG_FOR(site, ERROR, L"Query %1% got error %2%", std::wstring(what), Decoded(e.what()));
        return std::nullopt;
    }
}

}  // namespace

RpmInstall::RpmInstall(const boost::filesystem::path& package,
                       const boost::filesystem::path& prefix, bool perUser, Mode mode)
    : options_{L"--prefix", PathToWide(prefix)}, operands_{PathToWide(package)}, perUser_(perUser) {
    if (mode != Mode::Install) {
        // Without these rpm refuses a package that is installed already or older than an
        // installed one, so no rerun could repair or finish an update.
        options_.insert(options_.end(), {L"--upgrade", L"--replacepkgs", L"--oldpackage"});
        if (mode == Mode::Record) options_.insert(options_.end(), {L"--justdb", L"--noscripts"});
    } else {
        options_.push_back(L"--install");
    }
    if (perUser_) options_.push_back(L"--nodeps");
}

bool RpmInstall::Run() {
    errors_.clear();
    return RunLogged([this] { return RpmExec::Run(options_, operands_, perUser_); },
                     L"Unable to install package", L"Install finished with error %1%",
                     __PRETTY_FUNCTION__, &errors_);
}

RpmRemove::RpmRemove(const std::string& name, bool perUser, Scripts scripts)
    : options_{L"--erase", L"--allmatches"}, operands_{Decoded(name)}, perUser_(perUser) {
    if (scripts == Scripts::Skip) options_.push_back(L"--noscripts");
}

bool RpmRemove::Run() {
    return RunLogged([this] { return RpmExec::Run(options_, operands_, perUser_); },
                     L"Unable to remove package", L"Remove finished with error %1%",
                     __PRETTY_FUNCTION__);
}

RpmQuery::RpmQuery(const std::string& name, bool perUser) : name_(name), perUser_(perUser) {}

std::optional<boost::filesystem::path> RpmQuery::GetInstallLocation() {
    bool notInstalled = false;
    const std::optional<std::string> output =
        QueryOutput(RpmExec::Run({L"--query", L"--queryformat", L"%{INSTPREFIXES}"},
                                 {Decoded(name_)}, perUser_),
                    L"install location", __PRETTY_FUNCTION__, &name_, &notInstalled);
    if (!output) return std::nullopt;
    const std::string first = output->substr(0, output->find('\n'));
    ZK_LOG_TRACE(L"Get INSTALL PREFIX %1%", Decoded(first));
    return boost::filesystem::path(first);
}

std::optional<std::vector<std::string>> RpmQuery::GetRecorded() {
    bool notInstalled = false;
    const std::optional<std::string> output = QueryOutput(
        RpmExec::Run({L"--query", L"--queryformat", L"%{NEVRA}\\n"}, {Decoded(name_)}, perUser_),
        L"records", __PRETTY_FUNCTION__, &name_, &notInstalled);
    if (notInstalled) return std::vector<std::string>{};
    if (!output) return std::nullopt;
    std::vector<std::string> records;
    for (std::size_t begin = 0, end; begin < output->size(); begin = end + 1) {
        end = std::min(output->find('\n', begin), output->size());
        if (end > begin) records.push_back(output->substr(begin, end - begin));
    }
    return records;
}

RpmQueryPackageFile::RpmQueryPackageFile(const boost::filesystem::path& package, bool perUser)
    : package_(package), perUser_(perUser) {}

std::optional<std::string> RpmQueryPackageFile::GetName() const { return Get(L"%{NAME}", L"name"); }

std::optional<std::string> RpmQueryPackageFile::GetNevra() const {
    return Get(L"%{NEVRA}", L"version");
}

std::optional<std::string> RpmQueryPackageFile::GetVersion() const {
    return Get(L"%{VERSION}", L"version");
}

std::optional<std::string> RpmQueryPackageFile::Get(const wchar_t* format,
                                                    const wchar_t* what) const {
    return QueryOutput(RpmExec::Run({L"--query", L"--package", L"--queryformat", format},
                                    {PathToWide(package_)}, perUser_),
                       what, __PRETTY_FUNCTION__);
}

}  // namespace ovra::zenkard
