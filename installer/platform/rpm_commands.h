// The rpm commands of the installer: install a package file under a prefix, erase an
// installed package, ask where a package is installed and read a package file's name.
// Each object is built, run once and dropped; failures are logged at ERROR and come back
// as false or an empty optional. Only the starts of rpm and rpmdb throw (ovra::Exception,
// when the program cannot be started).
//
//   if (!RpmInstall(package, target, perUser).Run()) return std::nullopt;
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ovra::zenkard {

// rpm [--dbpath db] --prefix <prefix> --install|--upgrade ... [--nodeps] --verbose -- <package>: a
// per-user install skips the dependency check (the private database knows no system
// packages).
class RpmInstall {
public:
    // Upgrade: "--upgrade --replacepkgs --oldpackage" in place of "--install": one rpm
    // transaction installs the package and replaces every installed one of the same name,
    // which stay as they were when the transaction fails. The same version is reinstalled
    // (a repair) and an older one installed (a rollback); both versions that a transaction
    // killed half-way left recorded are replaced by the package, whole.
    // Record: as Upgrade, but with "--justdb --noscripts": only the database changes, so that
    // the package's files already in place end recorded once, alone under its name.
    enum class Mode { Install, Upgrade, Record };

    RpmInstall(const boost::filesystem::path& package, const boost::filesystem::path& prefix,
               bool perUser, Mode mode = Mode::Install);
    // Output logged line by line; false after ERROR when rpm could not run, outlasted its
    // time limit or ended with a code other than 0.
    bool Run();
    // rpm's "error:" lines of the run, separated by "; ".
    const std::string& Errors() const { return errors_; }

private:
    std::vector<std::wstring> options_;
    std::vector<std::wstring> operands_;
    bool perUser_;
    std::string errors_;
};

// rpm [--dbpath db] --erase --allmatches [--noscripts] --verbose -- <name>; the name may
// also be a full "name-version-release.arch", which erases only that version.
class RpmRemove {
public:
    enum class Scripts { Run, Skip };

    RpmRemove(const std::string& name, bool perUser, Scripts scripts = Scripts::Run);
    bool Run();

private:
    std::vector<std::wstring> options_;
    std::vector<std::wstring> operands_;
    bool perUser_;
};

// rpm [--dbpath db] --query --queryformat %{INSTPREFIXES} --verbose -- <name>.
class RpmQuery {
public:
    RpmQuery(const std::string& name, bool perUser);
    // The first line of the package's install prefixes (an engaged empty path when rpm
    // prints none); empty when the package is not installed or the query failed.
    std::optional<boost::filesystem::path> GetInstallLocation();
    // "name-[epoch:]version-release.arch" of every record of the package, in the database's
    // order (a version recorded twice comes twice); no records when the package is not
    // installed, empty when the query failed.
    std::optional<std::vector<std::string>> GetRecorded();

private:
    std::string name_;
    bool perUser_;
};

// rpm [--dbpath db] --query --package --queryformat %{NAME} --verbose -- <file>. Reading a
// package file needs no database, but rpm opens one all the same: a per-user run names the
// private one, so that rpm makes no default database in the user's home.
class RpmQueryPackageFile {
public:
    RpmQueryPackageFile(const boost::filesystem::path& package, bool perUser);
    // The whole standard output, unchanged; empty when the query failed.
    std::optional<std::string> GetName() const;
    // "name-[epoch:]version-release.arch" (%{NEVRA}), as GetRecorded names the installed
    // package; empty when the query failed.
    std::optional<std::string> GetNevra() const;
    // %{VERSION}: the version alone, without epoch and release; empty when the query failed.
    std::optional<std::string> GetVersion() const;

private:
    std::optional<std::string> Get(const wchar_t* format, const wchar_t* what) const;

    boost::filesystem::path package_;
    bool perUser_;
};

}  // namespace ovra::zenkard
