/*
 * Checks the log-line helpers from signature parsing up to the text that reaches standard error.
 * The site tests feed fixed signatures and a real one through SiteOf or the same two calls, while
 * the writing tests hold a LogCapture during the call and search its lines. The last tests cover
 * text conversion and type names, including input that cannot be converted.
 */
#include "installer/app/log_lines.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "installer/app/installer_options.h"
#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;

std::string SiteOf(const char* pretty) {
    LogSite site;
    TrimPrettyFunction(site, pretty);
    return LogSiteToString(site);
}

// The plain text has no parenthesis and so comes back whole, only trimmed; the empty signature
// gives an empty site, not the placeholder for null.
TEST(LogSiteTest, CutsClassAndFunctionFromSignatures) {
    const struct {
        const char* pretty;
        const char* site;
    } cases[] = {
        {"int MainImpl(int, char **)", "MainImpl"},
        {"bool ovra::zenkard::CheckArgs(ovra::zenkard::InstallerProgramOptionsData &)",
         "zenkard::CheckArgs"},
        {"static void ovra::zenkard::OptionsLogger::Log(const std::vector<OptionMeta> &)",
         "OptionsLogger::Log"},
        {"void ovra::zenkard::EventSystem::ConnectionList<ovra::zenkard::status::Done>::Emit("
         "TArgs &&...) const [TEvent = ovra::zenkard::status::Done, TArgs = <bool>]",
         "ConnectionList::Emit"},
        {"auto ovra::zenkard::threading::ControlledThread::ThreadBody()::(anonymous class)::"
         "operator()() const",
         "(anonymous class)::operator()"},
        {"  plain name  ", "plain name"},
        {"void f()", "f"},
        {"ovra::zenkard::AppController::AppController(int)", "AppController::AppController"},
        {"std::string ns::Name()", "ns::Name"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SiteOf(c.pretty), c.site) << c.pretty;
}

TEST(LogSiteTest, NullSignatureIsUnknownMethod) { EXPECT_EQ(SiteOf(nullptr), "UNKNOWN METHOD"); }

// The form of __PRETTY_FUNCTION__ is up to the compiler, so this runs the parser on a real one.
// Widget is local to the test body, and the enclosing scopes in front of it must be cut off.
TEST(LogSiteTest, CompilerSignaturesOfThisBuild) {
    struct Widget {
        static std::string Site() {
            LogSite site;
            TrimPrettyFunction(site, __PRETTY_FUNCTION__);
            return LogSiteToString(site);
        }
    };
    EXPECT_EQ(Widget::Site(), "Widget::Site");
}

// Level names fill seven characters and one blank follows, hence three blanks after DEBUG, four
// after INFO and one after WARNING.
TEST(WriteLogLineTest, LevelsGoToTheirChannels) {
    const struct {
        GenericLogLevel level;
        const char* expected;
    } cases[] = {
        {GenericLogLevel::DEBUG, "INFO\tDEBUG   <Site::F> message"},
        {GenericLogLevel::TRACE, "INFO\tTRACE   <Site::F> message"},
        {GenericLogLevel::INFO, "INFO\tINFO    <Site::F> message"},
        {GenericLogLevel::WARNING, "WARNING\tWARNING <Site::F> message"},
        {GenericLogLevel::ERROR, "ERROR\tERROR   <Site::F> message"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each level keeps an earlier line from satisfying a later check.
        LogCapture capture;
        WriteLogLine(c.level, L"message", "Site::F");
        EXPECT_TRUE(capture.Has(c.expected)) << c.expected;
    }
}

TEST(WriteLogLineTest, LevelsOutsideTheRangeWriteNothing) {
    // The nearest values on either side of the valid range 0 to 4.
    for (int level : {5, -1}) {
        LogCapture capture;
        WriteLogLine(static_cast<GenericLogLevel>(level), L"message", "Site::F");
        EXPECT_TRUE(capture.Lines().empty()) << level;
    }
}

TEST(WriteLogLineTest, InvalidSiteBytesAreReplaced) {
    LogCapture capture;
    // The byte 0xFF cannot occur in UTF-8, so the decoder puts "." in its place and the rest of
    // the site survives.
    WriteLogLine(GenericLogLevel::INFO, L"m", std::string("S\xff::F"));
    EXPECT_TRUE(capture.Has("<S.::F> m"));
}

// Stands outside the test body so that the macro picks up this function's signature; as a free
// function it shows its namespace in the class position.
void LogFromHere(int n) { ZK_LOG_ERROR(L"value %1%", n); }

TEST(LogMacroTest, SiteIsTheCallingFunction) {
    LogCapture capture;
    LogFromHere(7);
    // The unnamed namespace as GCC and as Clang name it.
    EXPECT_TRUE(capture.Has("ERROR   <{anonymous}::LogFromHere> value 7") ||
                capture.Has("ERROR   <(anonymous namespace)::LogFromHere> value 7"))
        << (capture.Lines().empty() ? "" : capture.Lines()[0]);
}

TEST(LogMacroTest, FixedTextIsNotFormattedAndBadPatternsLogEmpty) {
    LogCapture capture;
    ZK_LOG_INFO(L"100%% sure %1%");
    ZK_LOG_INFO(L"broken %1", 1);
    EXPECT_TRUE(capture.Has("> 100%% sure %1%"));
    // Both lines are found by their site, since the second has no message to search for.
    const auto lines = capture.LinesWith("TestBody>");
    ASSERT_EQ(lines.size(), 2u);
    // An empty message leaves the line ending right after the "> " of the layout.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), "> ");
}

TEST(TextConversionTest, ReplacesWhatCannotBeConverted) {
    EXPECT_EQ(DecodeToWString(BinaryStringView("a\xc3\xa9\xffz"), Encoding::UTF8), L"a\u00e9.z");
    EXPECT_EQ(EncodeToString(StringView(L"a\u00e9"), Encoding::UTF8), "a\xc3\xa9");
    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
    EXPECT_EQ(EncodeToString(StringView(surrogate), Encoding::UTF8), "a b");
    EXPECT_EQ(CopyWString(L"text"), L"text");
}

TEST(DemangleTypeNameTest, GivesReadableNamesAndKeepsWhatItCannotRead) {
    EXPECT_EQ(DemangleTypeName(typeid(InstallerMode).name()), "ovra::zenkard::InstallerMode");
    EXPECT_EQ(DemangleTypeName("not a mangled name"), "not a mangled name");
}

}  // namespace
}  // namespace ovra::zenkard
