// Test helpers for runs of the real rpm: a temporary home folder for the whole test program
// (the private database and Debian's default database both lie under it, so the machine's
// own database is never touched) and small packages built with rpmbuild.
#pragma once

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem.hpp>
#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream.hpp>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/process/process.h"
#include "installer/app/platform_dirs.h"
#include "installer/app/test_files.h"
#include "installer/app/test_programs.h"
#include "installer/platform/child_output.h"
#include "installer/platform/rpm_exec.h"

namespace ovra::zenkard::testing {

// The home folder of the test program, set before the first test runs.
class RpmHome : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<TempFolder>();
        env_ = std::make_unique<ScopedEnv>("HOME", home_->Path().string());
    }
    void TearDown() override {
        env_.reset();
        home_.reset();
    }
    static const boost::filesystem::path& Path() { return instance_->home_->Path(); }
    static RpmHome* Register() {
        instance_ = new RpmHome;
        ::testing::AddGlobalTestEnvironment(instance_);
        return instance_;
    }

private:
    static inline RpmHome* instance_ = nullptr;
    std::unique_ptr<TempFolder> home_;
    std::unique_ptr<ScopedEnv> env_;
};

// The standard output of a command, which must end with code 0.
inline std::string CommandOutput(const std::wstring& program,
                                 const std::vector<std::wstring>& args) {
    ovra::Process child = ovra::Process::Run(program, args, ovra::IPC_PIPES, L"", false);
    std::string output;
    EXPECT_TRUE(ReadChildOutput(child, std::chrono::steady_clock::now() + std::chrono::minutes(2),
                                [&](char mark, std::string_view bytes) {
                                    if (mark == 'o') output.append(bytes);
                                }));
    EXPECT_TRUE(child.Wait(boost::posix_time::seconds(120)));
    EXPECT_EQ(child.GetExitCode(), 0);
    return output;
}

// Why the rpm tests cannot run here, or empty when they can: the private database must lie
// under the test home, and so must the database rpm uses without --dbpath.
inline std::string RpmUnsafeReason() {
    const boost::filesystem::path& home = RpmHome::Path();
    if (RpmExec::LocalDatabase() != home / ".local/share/local_rpm_db") {
        return "the private rpm database would not lie in the test home folder";
    }
    std::string dbpath = CommandOutput(L"rpm", {L"--eval", L"%_dbpath"});
    if (!dbpath.empty() && dbpath.back() == '\n') dbpath.pop_back();
    if (dbpath.rfind(home.string() + "/", 0) != 0) {
        return "rpm's default database " + dbpath + " lies outside the test home folder";
    }
    return {};
}

#define SKIP_UNLESS_PRIVATE_RPM()                                                                \
    if (const std::string reason = ::ovra::zenkard::testing::RpmUnsafeReason(); !reason.empty()) \
    GTEST_SKIP() << reason

// The language settings rpm's answers are checked under: the C locale, and Russian (the
// installer's own language) set in each way a user may set it. With rpm's Russian messages
// installed, rpm run with the caller's environment writes its messages in Russian under
// every one but the first.
struct RpmLocale {
    const char* name;
    std::optional<std::string> lang;
    std::optional<std::string> lcAll;
    std::optional<std::string> language;
};

inline const std::vector<RpmLocale>& RpmLocales() {
    static const std::vector<RpmLocale> locales = {
        {"C", "C", std::nullopt, std::nullopt},
        {"LANG=ru_RU.UTF-8", "ru_RU.UTF-8", std::nullopt, std::nullopt},
        {"LC_ALL=ru_RU.UTF-8", "C", "ru_RU.UTF-8", std::nullopt},
        {"LANGUAGE=ru", "en_US.UTF-8", std::nullopt, "ru"},
    };
    return locales;
}

// The environment of a language setting for the life of the object.
class ScopedRpmLocale {
public:
    explicit ScopedRpmLocale(const RpmLocale& locale)
        : lang_("LANG", locale.lang),
          lcAll_("LC_ALL", locale.lcAll),
          lcMessages_("LC_MESSAGES", std::nullopt),
          language_("LANGUAGE", locale.language) {}

private:
    ScopedEnv lang_;
    ScopedEnv lcAll_;
    ScopedEnv lcMessages_;
    ScopedEnv language_;
};

// Why rpm run with a Russian environment would not write Russian here (its messages or the
// ru_RU.UTF-8 locale missing), or empty when it does: then the Russian rows of the locale
// tables would check nothing that the C row does not.
inline std::string RussianRpmMissingReason() {
    const TempFolder database;
    const ScopedRpmLocale russian(RpmLocales()[1]);
    ovra::Process rpm = ovra::Process::Run(
        L"rpm", {L"--dbpath", database.Path().wstring(), L"--query", L"ovra-test-no-such-package"},
        ovra::IPC_PIPES, L"", false);
    rpm.StdIn().close();
    std::string output;
    ReadChildOutput(rpm, std::chrono::steady_clock::now() + std::chrono::minutes(2),
                    [&](char, std::string_view bytes) { output.append(bytes); });
    rpm.Wait(boost::posix_time::seconds(120));
    if (output.find("не установлен") != std::string::npos) {
        return {};
    }
    return "rpm does not write Russian under LANG=ru_RU.UTF-8 (install rpm-i18n and the "
           "ru_RU.UTF-8 locale: scripts/install_deps.sh); it said: " +
           output;
}

// The variable that holds a holdable package's post-install script: set to a folder, the
// script creates "post.reached" there and then waits until "post.go" appears, so that a test
// can kill rpm inside its transaction.
inline constexpr char kRpmHoldVariable[] = "OVRA_TEST_RPM_HOLD";

// Builds a noarch package `name`-`version`-1 relocatable under /opt/`name`, holding bin/run
// (a tiny script); its pre-uninstall script ends with `preunCode`. A package without such a
// script (`preunCode` empty) has no dependencies at all, so that it installs into an empty
// database that checks them. A `holdable` package has a post-install script in Lua (which
// needs no shell) that waits while kRpmHoldVariable asks it to. `luaScripts` is added to the
// spec as it is (scripts written "%preun -p <lua>" need no shell either), `tags` to its
// preamble ("Requires: ...\n").
inline boost::filesystem::path BuildPackage(const boost::filesystem::path& folder,
                                            const std::string& name, const std::string& version,
                                            std::optional<int> preunCode = 0, bool holdable = false,
                                            const std::string& luaScripts = {},
                                            const std::string& tags = {}) {
    const std::string hold =
        std::string("%post -p <lua>\nlocal hold = os.getenv(\"") + kRpmHoldVariable +
        "\")\n"
        "if hold then\n"
        "  io.open(hold .. \"/post.reached\", \"w\"):close()\n"
        "  while not posix.access(hold .. \"/post.go\") do posix.sleep(1) end\n"
        "end\n";
    const boost::filesystem::path spec = folder / (name + "-" + version + ".spec");
    std::ofstream(spec.string())
        << "Name: " << name << "\nVersion: " << version
        << "\nRelease: 1\nSummary: test\nLicense: none\nBuildArch: noarch\n"
           "Prefix: /opt/"
        << name << "\nAutoReqProv: no\n"
        << tags
        << "%define debug_package %{nil}\n"
           "%define __os_install_post %{nil}\n"
           "%description\ntest\n"
           "%install\nmkdir -p %{buildroot}/opt/"
        << name << "/bin\nprintf '#!/bin/sh\\necho " << version << "\\n' > %{buildroot}/opt/"
        << name << "/bin/run\n"
        << "chmod 0755 %{buildroot}/opt/" << name << "/bin/run\n"
        << (preunCode ? "%preun\nexit " + std::to_string(*preunCode) + "\n" : "")
        << (holdable ? hold : "") << luaScripts << "%files\n/opt/" << name << "/bin/run\n";
    CommandOutput(L"rpmbuild",
                  {L"-bb", L"--quiet", L"--define", L"_topdir " + (folder / "top").wstring(),
                   L"--define", L"_rpmdir " + folder.wstring(), spec.wstring()});
    return folder / "noarch" / (name + "-" + version + "-1.noarch.rpm");
}

// The test packages, built once per program: the application "ovra-test-app" in versions
// 1.0 and 2.0 (both holdable), its version 3.0 whose pre-uninstall script fails, and another
// package without scripts.
struct TestPackages {
    static const TestPackages& Get() {
        static const TestPackages packages;
        return packages;
    }
    TempFolder folder;
    boost::filesystem::path app1 = BuildPackage(folder.Path(), "ovra-test-app", "1.0", 0, true);
    boost::filesystem::path app2 = BuildPackage(folder.Path(), "ovra-test-app", "2.0", 0, true);
    boost::filesystem::path failingPreun = BuildPackage(folder.Path(), "ovra-test-app", "3.0", 1);
    boost::filesystem::path other =
        BuildPackage(folder.Path(), "ovra-test-other", "1.0", std::nullopt);
};

inline constexpr char kAppId[] = "ovra-test-app";

}  // namespace ovra::zenkard::testing
