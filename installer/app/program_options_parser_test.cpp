/*
 * Feeds small command lines and options files to the parsers and checks three things: which option
 * fields end up with a value, whether the run counts as complete, and what reaches the log.
 * Command-line tests build an argv array through Argv and read the parser's options. File tests
 * write real files into a temporary folder, since the loader opens a path and inspects the file's
 * type and size. The fixture at the end runs both sources together through ParseProgramOptions,
 * with a default file that exists just when a test writes it. A field without a value means the
 * option was not given, which is distinct from false or 0.
 */
#include "installer/app/program_options_parser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "installer/app/log_capture.h"
#include "installer/app/test_files.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::LogCapture;
using testing::TempFolder;

// argv for the parsers: the program name, then the words.
class Argv {
public:
    Argv(std::initializer_list<std::string> words) : Argv(std::vector<std::string>(words)) {}
    // The pointers are taken after the last word is inserted: growing words_ later could move the
    // strings and leave pointers_ dangling. For the same reason an Argv must be built in place,
    // not copied, because a copy's pointers would still aim at the source's words.
    explicit Argv(const std::vector<std::string>& words) : words_{"installer"} {
        words_.insert(words_.end(), words.begin(), words.end());
        for (std::string& word : words_) pointers_.push_back(word.data());
        // Ends the array with a null pointer, as argv has in main. argc() counts words_ and so
        // leaves it out: for one word argc is 2 while pointers_ holds 3 entries.
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }

private:
    // Owns the characters that pointers_ refers to, so it must not change once the constructor is
    // done.
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// Options() returns a reference into the temporary parser; returning by value copies the options
// before that parser is destroyed. A malformed command line gives an empty set here, so tests that
// need to tell failure from absence use the parser or the log.
InstallerProgramOptionsData ParseCommandLine(Argv args) {
    return BoostCommandLineParser<InstallerProgramOptionsData>(args.argc(), args.argv()).Options();
}

TEST(DescribeInstallerOptionsTest, RegistersTwentySevenLongNames) {
    boost::program_options::options_description description;
    DescribeInstallerOptions(description);
    // A bool field adds two names and a field of another type adds one, so a new option changes
    // this number by two or by one.
    EXPECT_EQ(description.options().size(), 27u);
    for (const char* name :
         {"no-version", "no-suicide", "no-debug", "no-unprivileged", "no-just_run"}) {
        // The false argument turns off prefix matching, so the complete name must be registered
        // for the lookup to succeed.
        EXPECT_NE(description.find_nothrow(name, false), nullptr) << name;
    }
    // mode is an enumeration, which takes a value and therefore has no negative switch.
    EXPECT_EQ(description.find_nothrow("no-mode", false), nullptr);
}

TEST(CommandLineTest, ReadsLongOptionsInBothForms) {
    const InstallerProgramOptionsData adjacent = ParseCommandLine({"--mode=5"});
    const InstallerProgramOptionsData next = ParseCommandLine({"--mode", "5"});
    EXPECT_EQ(adjacent.mode.value, InstallerMode::LAUNCHER);
    EXPECT_EQ(next.mode.value, InstallerMode::LAUNCHER);

    // Covers each value type at once. 4000000000 is above 2147483647, so it fits only the unsigned
    // branch, while -3 needs the signed one. just_run is a switch and takes no value, so the word
    // after it is read as the next option.
    const InstallerProgramOptionsData all =
        ParseCommandLine({"--install_path=/opt/Квет", "--connect", "4000000000", "--sess_id=-3",
                          "--role=1", "--target=2", "--server_type=3", "--installer_mode_version=1",
                          "--just_run", "--app_version", "1.2.3.4"});
    EXPECT_EQ(all.install_path.value, L"/opt/Квет");
    EXPECT_EQ(all.connect.value, 4000000000u);
    EXPECT_EQ(all.sess_id.value, -3);
    EXPECT_EQ(all.role.value, XQConnectionSide::Operator);
    EXPECT_EQ(all.target.value, InstallerTarget::KvetAdminInstaller);
    EXPECT_EQ(all.server_type.value, ServerType::Fix);
    EXPECT_EQ(all.installer_mode_version.value, InstallerModeVersion::Current);
    EXPECT_EQ(all.just_run.value, true);
    EXPECT_EQ(all.app_version.value, L"1.2.3.4");
    // An option that was not given stays without a value, even when many others are set.
    EXPECT_FALSE(all.mode.value);
}

// Short options are not enabled in the parser's style, so "-mode=5" counts as a positional word.
// "--Mode" differs in case from the registered name and is treated like any unregistered option.
TEST(CommandLineTest, UnknownShortAndMiscasedOptionsAreIgnored) {
    LogCapture capture;
    const InstallerProgramOptionsData options =
        ParseCommandLine({"-mode=5", "--Mode=5", "--unknown=1", "--other", "positional"});
    EXPECT_FALSE(options.mode.value);
    EXPECT_FALSE(capture.Has("Unable to parse options"));
}

// The reader looks for the "no-" name first, so the order of the two switches does not matter.
// They are registered as separate names, so giving both is not a repeated option. The last case
// checks that no switch leaves the field empty rather than false.
TEST(CommandLineTest, NegativeSwitchWins) {
    const struct {
        std::initializer_list<std::string> words;
        std::optional<bool> unprivileged;
    } cases[] = {
        {{"--unprivileged", "--no-unprivileged"}, false},
        {{"--no-unprivileged", "--unprivileged"}, false},
        {{"--no-unprivileged"}, false},
        {{"--unprivileged"}, true},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseCommandLine(Argv(c.words)).unprivileged.value, c.unprivileged);
    }
}

// Failure is all or nothing: in the third case "/a" is a good path, yet install_path must come out
// empty because mode=abc fails. The words with percent signs also check that building the error
// text ends, since Boost's own what() would keep replacing the placeholder with itself.
TEST(CommandLineTest, MalformedCommandLineIsReportedAndDiscarded) {
    const std::initializer_list<std::string> cases[] = {
        {"--mode=1", "--mode=2"},              // repeated option
        {"--unprivileged", "--unprivileged"},  // repeated switch
        {"--install_path=/a", "--mode=abc"},   // not a number
        {"--mode=FULL_INSTALL"},               // an enumeration by name
        {"--mode=99999999999"},                // beyond 32 bits
        {"--version=1"},                       // a switch given a value
        {"--install_path"},                    // a valued option without one
        {"--target=%value%"},                  // words that look like the error's placeholders
        {"--target=%original_token%%value%"},
        {"--mode", "x%value%"},
        {"--version=%value%"},
    };
    for (const auto& words : cases) {
        // A new capture for each case keeps the errors of earlier cases out of the count below,
        // which must be exactly one line.
        LogCapture capture;
        Argv args(words);
        BoostCommandLineParser<InstallerProgramOptionsData> parser(args.argc(), args.argv());
        // Each case has at least one word, so its first word can be used to label a failure.
        EXPECT_FALSE(parser.Succeeded()) << *words.begin();
        EXPECT_FALSE(parser.Options().mode.value);
        EXPECT_FALSE(parser.Options().install_path.value);
        EXPECT_EQ(capture
                      .LinesWith("ERROR   <BoostCommandLineParser::BoostCommandLineParser> "
                                 "Unable to parse options: ")
                      .size(),
                  1u)
            << *words.begin();
    }
}

// The placeholder look-alikes must appear in the message unchanged: for "--target=%value%" the
// quoted argument is '%value%' itself. Option names are expected with their leading dashes, as
// Boost reports them.
TEST(CommandLineTest, ParseErrorNamesTheOptionAndTheWordAsWritten) {
    const struct {
        std::initializer_list<std::string> words;
        const char* text;
    } cases[] = {
        {{"--target=%value%"}, "the argument ('%value%') for option '--target' is invalid"},
        {{"--mode", "x%value%"}, "the argument ('x%value%') for option '--mode' is invalid"},
        {{"--connect=x"}, "the argument ('x') for option '--connect' is invalid"},
        {{"--mode=1", "--mode=2"}, "option '--mode' cannot be specified more than once"},
        {{"--debug=%prefix%"}, "option '--debug' does not take any arguments"},
        {{"--install_path"}, "the required argument for option '--install_path' is missing"},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        // The returned options are dropped on purpose; this test is about the logged text.
        ParseCommandLine(Argv(c.words));
        EXPECT_TRUE(capture.Has(std::string("Unable to parse options: ") + c.text))
            << *c.words.begin();
    }
}

// Returns the options even when the load fails, so a test can see which fields were set before the
// failure. The result of load() itself is passed back only when `loaded` is given.
InstallerProgramOptionsData LoadFile(const std::string& content, bool* loaded = nullptr) {
    TempFolder folder;
    const auto file = folder.Write("options.conf", content);
    InstallerProgramOptionsData options;
    const bool ok = ConfigParser<InstallerProgramOptionsData>(options).load(file);
    if (loaded) *loaded = ok;
    return options;
}

// Four words mean false, in any case, and other text means true. The empty text is true as well:
// "unprivileged=" is a key that exists with empty data, which differs from a missing key that
// would leave the field empty.
TEST(OptionsFileTest, BooleanWords) {
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"Off", false}, {"0", false}, {"FALSE", false}, {"no", false},
                 {"yes", true},  {"", true},   {"1", true},      {"whatever", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(LoadFile(std::string("unprivileged=") + c.text + "\n").unprivileged.value,
                  c.value)
            << c.text;
    }
}

TEST(OptionsFileTest, ReadsTopLevelKeysOnly) {
    bool loaded = false;
    // The spaces around "=" are not part of the key or the value. The target key sits below
    // "[section]", so it becomes a child of that section's node and the top-level search does not
    // find it.
    const InstallerProgramOptionsData options =
        LoadFile("install_path = /opt/Квет\nmode=1\nconnect=7\n[section]\ntarget=1\n", &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(options.install_path.value, L"/opt/Квет");
    EXPECT_EQ(options.mode.value, InstallerMode::FULL_INSTALL);
    EXPECT_EQ(options.connect.value, 7u);
    EXPECT_FALSE(options.target.value);
}

// Fields are filled in visiting order, not in the order of the file's lines, and a bad value ends
// the visit without undoing earlier fields. Moving a field in the visiting order can therefore
// change what this test expects.
TEST(OptionsFileTest, ValueThatDoesNotConvertStopsTheLoad) {
    LogCapture capture;
    // Starts as true so that the false checked below must have come from load().
    bool loaded = true;
    const InstallerProgramOptionsData options = LoadFile("debug=1\ntarget=abc\nmode=2\n", &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(options.debug.value, true);  // before target in the visiting order
    EXPECT_FALSE(options.mode.value);      // after it
    EXPECT_TRUE(capture.Has("ERROR   <ConfigParser::load> Config load error: "));
}

// Each error names the file, the line, the option and what is wrong.
TEST(OptionsFileTest, ErrorsNameTheFileTheLineAndTheOption) {
    const struct {
        const char* content;
        const char* kind;   // "load" or "parse"
        const char* error;  // after "<file>"
    } cases[] = {
        {"server_type=abc\n", "load",
         "(1): the value ('abc') of option 'server_type' is not a whole number"},
        {"; comment\n\n  connect = -x \n", "load",
         "(3): the value ('-x') of option 'connect' is not a number from 0 to 4294967295"},
        {"# target=abc\ntarget=\n[section]\ntarget=1\n", "load",
         "(2): the value ('') of option 'target' is not a whole number"},
        {"mode=1\nmode=2\n", "parse", "(2): duplicate key name 'mode'"},
        {"debug=1\n  server_type =1\nserver_type=2\n", "parse",
         "(3): duplicate key name 'server_type'"},
        {"[a\n", "parse", "(1): unmatched '['"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        // The non-ASCII file name also checks that the path survives the conversion to wide text
        // and back into the log line.
        const fs::path file = folder.Write("Квет.conf", c.content);
        LogCapture capture;
        InstallerProgramOptionsData options;
        EXPECT_FALSE(ConfigParser<InstallerProgramOptionsData>(options).load(file)) << c.content;
        const std::string line = std::string("ERROR   <ConfigParser::load> Config ") + c.kind +
                                 " error: " + file.string() + c.error;
        EXPECT_TRUE(capture.Has(line)) << line;
    }
}

TEST(OptionsFileTest, InvalidIniIsAParseError) {
    LogCapture capture;
    bool loaded = true;
    const InstallerProgramOptionsData options = LoadFile("mode=1\nmode=2\n", &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(options.mode.value);
    EXPECT_TRUE(capture.Has("ERROR   <ConfigParser::load> Config parse error: "));
}

TEST(OptionsFileTest, FileThatCannotBeOpened) {
    LogCapture capture;
    InstallerProgramOptionsData options;
    EXPECT_FALSE(
        ConfigParser<InstallerProgramOptionsData>(options).load("/nonexistent/options.conf"));
    EXPECT_TRUE(capture.Has("ERROR   <ConfigParser::load> Config file open error"));
}

// Each refused path is reported as an open error, whatever the reason. The folder and the device
// can be opened, but the check of the file type rejects them before a byte is read.
TEST(OptionsFileTest, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
    TempFolder folder;
    const fs::path fifo = folder.Path() / "options.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 7 bytes for the mode line, 1048576 - 8 for the comment and 1 for its line end make exactly
    // 1048576. The padding is a comment line, so the file stays valid INI with a single key. One
    // more line end gives 1048577, the first size that is refused.
    const std::string limit = "mode=1\n" + std::string(1024 * 1024 - 8, '#') + "\n";
    ASSERT_EQ(limit.size(), 1024u * 1024);
    const struct {
        fs::path path;
        bool loaded;
    } cases[] = {
        {fifo, false},         // would wait for a writer
        {"/dev/zero", false},  // would never end
        {folder.Path(), false},
        {folder.Write("limit.conf", limit), true},
        {folder.Write("larger.conf", limit + "\n"), false},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        InstallerProgramOptionsData options;
        EXPECT_EQ(ConfigParser<InstallerProgramOptionsData>(options).load(c.path), c.loaded)
            << c.path;
        // mode doubles as proof of reading: it has a value exactly when the content was accepted.
        EXPECT_EQ(options.mode.value.has_value(), c.loaded) << c.path;
        EXPECT_EQ(capture.Has("ERROR   <ConfigParser::load> Config file open error"), !c.loaded)
            << c.path;
    }
}

// GoogleTest makes a new fixture object for each test, so a default.conf written by one test is
// not seen by another. Within a test it stays in place for every later Parse call.
class ParseProgramOptionsTest : public ::testing::Test {
protected:
    ParsedProgramOptions Parse(const std::vector<std::string>& words) {
        Argv args(words);
        return ParseProgramOptions(args.argc(), args.argv(), folder_.Path() / "default.conf");
    }

    TempFolder folder_;
};

TEST_F(ParseProgramOptionsTest, CommandLineWinsFieldByField) {
    folder_.Write("default.conf", "mode=1\ninstall_path=/from/file\nconfig=/other.conf\n");
    // 0 is a given value, not a missing one, so it must override the file's mode=1. install_path
    // is absent from the command line and keeps the file's text.
    const ParsedProgramOptions parsed = Parse({"--mode=0"});
    EXPECT_TRUE(parsed.complete);
    EXPECT_EQ(parsed.options.mode.value, InstallerMode::PORTABLE);
    EXPECT_EQ(parsed.options.install_path.value, L"/from/file");
    // A config key in the file only ends up in the options; no further file is read.
    EXPECT_EQ(parsed.options.config.value, L"/other.conf");
}

TEST_F(ParseProgramOptionsTest, ConfigOptionNamesTheFile) {
    folder_.Write("default.conf", "mode=1\n");
    const auto other = folder_.Write("other.conf", "mode=2\ncur_version=1.0\n");
    // The named file replaces default.conf rather than adding to it. The two files hold different
    // modes, so the result shows which one was read.
    const ParsedProgramOptions parsed = Parse({"--config=" + other.string()});
    EXPECT_TRUE(parsed.complete);
    EXPECT_EQ(parsed.options.mode.value, InstallerMode::CHECK_UPDATE);
    EXPECT_EQ(parsed.options.cur_version.value, L"1.0");
}

TEST_F(ParseProgramOptionsTest, MissingFileIsSkippedSilently) {
    LogCapture capture;
    const ParsedProgramOptions parsed = Parse({"--mode=3"});
    EXPECT_TRUE(parsed.complete);
    EXPECT_EQ(parsed.options.mode.value, InstallerMode::SELF_UPDATE);
    // Not a single line may be logged: a missing options file is a normal start, not an error.
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(ParseProgramOptionsTest, MalformedSourcesMakeTheOptionsIncomplete) {
    // Runs before default.conf is written, so the incomplete result can come only from the
    // repeated option.
    EXPECT_FALSE(Parse({"--mode=1", "--mode=1"}).complete);

    folder_.Write("default.conf", "target=abc\nmode=1\n");
    const ParsedProgramOptions badFile = Parse({});
    EXPECT_FALSE(badFile.complete);
    // target is visited before mode and stops the load, so the mode in the file is never reached.
    EXPECT_FALSE(badFile.options.mode.value);
}

// A rejected command line yields an empty set, which overrides nothing in the merge, so the file's
// mode stands. Callers have to look at `complete` to learn that something the user typed is
// absent.
TEST_F(ParseProgramOptionsTest, MalformedCommandLineLeavesTheFileAlone) {
    folder_.Write("default.conf", "mode=1\n");
    const ParsedProgramOptions parsed = Parse({"--mode=x"});
    EXPECT_FALSE(parsed.complete);
    EXPECT_EQ(parsed.options.mode.value, InstallerMode::FULL_INSTALL);
}

// The paths among the options, from either source, are taken as their callers mean them:
// a folder written with a trailing separator, a doubled one or a "." part names the plain
// path, which is what every later comparison, log line and started program sees. ".." and
// the texts that are no paths stay as written.
TEST_F(ParseProgramOptionsTest, PathsAreTakenAsTheirCallersMeanThem) {
    // Stays in place for all cases below. The first case gives no words and so gets its path from
    // here; the others override it with their own install_path.
    folder_.Write("default.conf", "install_path=/home/alice/.KvetAdmin/KvetAdmin/\n");
    // A null pointer in an expected path means the field must have no value, which differs from an
    // empty text.
    struct Case {
        const char* name;
        std::vector<std::string> words;
        const wchar_t* installPath;
        const wchar_t* archiveFile;
        const wchar_t* installerArchiveFile;
        const wchar_t* logFile;
    };
    // The ".." case is kept apart because "/opt/link" may be a symbolic link: "/opt/link/../app"
    // then leads somewhere other than "/opt/app", so the text alone cannot be shortened.
    const Case cases[] = {
        {"the options file's folder with a trailing separator",
         {},
         L"/home/alice/.KvetAdmin/KvetAdmin",
         nullptr,
         nullptr,
         nullptr},
        {"plain paths stay",
         {"--install_path=/opt/app", "--archive_file=a.zip", "--log_file=run"},
         L"/opt/app",
         L"a.zip",
         nullptr,
         L"run"},
        {"trailing separators",
         {"--install_path=/opt/app/", "--archive_file=/srv/a.zip/",
          "--installer_archive_file=/srv/i//", "--log_file=logs/run/"},
         L"/opt/app",
         L"/srv/a.zip",
         L"/srv/i",
         L"logs/run"},
        {"doubled separators",
         {"--install_path=//opt//app", "--archive_file=dl//a.zip"},
         L"/opt/app",
         L"dl/a.zip",
         nullptr,
         nullptr},
        {"\".\" parts",
         {"--install_path=/opt/./app/.", "--archive_file=./a.zip", "--log_file=./run"},
         L"/opt/app",
         L"a.zip",
         nullptr,
         L"run"},
        {"\"..\" stays where it stands",
         {"--install_path=/opt/link/../app/"},
         L"/opt/link/../app",
         nullptr,
         nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        // The checks sit in a shared lambda and report the same source lines for each case, so the
        // trace is what names the failing one.
        SCOPED_TRACE(c.name);
        const InstallerProgramOptionsData options = Parse(c.words).options;
        const auto expect = [](const OptionField<std::wstring>& field, const wchar_t* wanted) {
            if (wanted == nullptr) {
                EXPECT_FALSE(field.value.has_value());
            } else {
                EXPECT_EQ(field.value, std::wstring(wanted));
            }
        };
        expect(options.install_path, c.installPath);
        expect(options.archive_file, c.archiveFile);
        expect(options.installer_archive_file, c.installerArchiveFile);
        expect(options.log_file, c.logFile);
    }
    // Texts that are no paths keep what they were given.
    const InstallerProgramOptionsData others = Parse({"--cur_version=1.0/", "--guid=a//b"}).options;
    // The trailing and doubled slashes would be removed from a path; keeping them here shows that
    // the clean-up is chosen by option, not by how the text looks.
    EXPECT_EQ(others.cur_version.value, L"1.0/");
    EXPECT_EQ(others.guid.value, L"a//b");
}

}  // namespace
}  // namespace ovra::zenkard
