// Running the system's rpm: the private per-user database under the user's home folder
// (created by rpmdb on first use), the command line every run shares, and the end of a run:
// its output read to the end while it runs and a time limit after which it is stopped.
//
//   std::unique_ptr<ovra::Process> rpm = RpmExec::Run({L"--erase"}, {L"app"}, perUser);
//   std::optional<int> code = rpm ? LogProcess(*rpm) : std::nullopt;
#pragma once

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovra {
class Process;
}

namespace ovra::zenkard {

class RpmExec {
public:
    // Starts "rpm" [--dbpath <private database>] options... "--verbose" "--" operands...:
    // the "--" keeps a package name or file that begins with "-" from being read as an
    // option. With `perUser` the private database is used and first created when nothing
    // lies at its path; empty (after ERROR "Unable prepare per local run") when that fails.
    // Without it the system database is first created the same way; when that fails rpm
    // runs all the same.
    // The child has pipes for its standard streams and the installer's environment byte for
    // byte but for its messages' language: LC_MESSAGES=C, no LANGUAGE, and a user's LC_ALL
    // set for each other category in its place. So rpm's messages read the same in every
    // language (so do those of the other runs of rpm and rpmdb here), while package scripts
    // keep the user's character set. Throws ovra::Exception when rpm cannot be started.
    static std::unique_ptr<ovra::Process> Run(const std::vector<std::wstring>& options,
                                              const std::vector<std::wstring>& operands,
                                              bool perUser);

    // The database rpm uses when none is named ("%{_dbpath}"; on Debian "~/.rpmdb", which no
    // run of rpm has made on a fresh machine), as rpm gives it on first use, kept for the
    // process's life; empty when rpm names no single absolute path. Runs on it first make it
    // whole (PrepareLocalRun), as rpm itself would make it half when killed meanwhile.
    static const std::optional<boost::filesystem::path>& SystemDatabase();

    // The private database folder: the home folder joined with ".local/share/local_rpm_db"
    // (relative when there is no home folder). Fixed on first use for the process's life.
    static const boost::filesystem::path& LocalDatabase();

    // How long one run of rpm or rpmdb may take before it is stopped: 15 minutes unless
    // set. A process-wide setting.
    static std::chrono::milliseconds TimeLimit();
    static void SetTimeLimit(std::chrono::milliseconds limit);

    // How long an install or erase waits, trying again, while another program holds rpm's
    // transaction lock (rpm itself waits only when run from a terminal): 10 minutes unless
    // set. A process-wide setting.
    static std::chrono::milliseconds LockWaitLimit();
    static void SetLockWaitLimit(std::chrono::milliseconds limit);

    // Reads the run's output to its end, handing it to `onData` ('o' standard output, 'e'
    // standard error), and waits for its end, both within the time limit counted from now.
    // Returns the exit code; empty after ERROR "rpm did not end within %1% ms, stopped"
    // when the limit passed (the run is then killed: SIGTERM, SIGKILL after 10 s).
    static std::optional<int> Finish(
        ovra::Process& rpm, const std::function<void(char mark, std::string_view bytes)>& onData);
};

// Makes sure a database (the private one, or the system one) exists: when nothing is found at its
// path, runs "rpmdb --initdb" on a folder beside it, renames that into place when it ended with
// code 0 and returns whether the database is there; anything found at the path (even a file) counts
// as an existing database.
bool PrepareLocalRun(const boost::filesystem::path& database);

// Finishes a run whose output goes to the log: every line of standard output and error is
// logged at TRACE as "o-> line" or "e-> line", decoded from UTF-8 ('.' for a bad byte).
// With `errors`, the lines of standard error that begin with "error:", and those that begin
// with a tab (the problems of a refused transaction, the tabs dropped), are also appended to
// it, separated by "; ". The exit code; empty when the run outlasted the time limit.
std::optional<int> LogProcess(ovra::Process& process, std::string* errors = nullptr);

}  // namespace ovra::zenkard
