/*
 * Tests the exception classes and the functions that log errors or log and throw them. The
 * exception tests check constructors, formatting, UTF-8 conversion, class signatures and shared
 * attached information, mostly through tables of cases. The logging tests run each call inside
 * LoggedBy, which captures the standard error stream and reduces it to lines of type, tab and
 * message. Tests of throwing functions catch the exception inside the captured call, so that the
 * thrown fields and the logged text can both be compared. The alarm list and errno are shared by
 * the whole process or thread, so the tests that use them set or restore them themselves.
 */
#include "base/text/exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log/test_log_lines.h"
#include "base/text/alarm_list.h"
#include "base/text/error_log.h"
#include "base/text/error_raisers.h"
#include "base/text/trace.h"

namespace ovra {
namespace {

// A warning class of a client library, declared the way libraries declare theirs.
class DateTimeWarning : public WarningException {
    // The inherited constructors run those of WarningException, which set the warning kind, so the
    // class needs no code of its own for that.
    OVRA_EXCEPTION_CLASS(DateTimeWarning, WarningException)
};

// Sits two levels below Exception, on a class that is itself declared with the macro, to show that
// signatures keep growing when the macro is stacked.
class ParseError : public CommonException {
    OVRA_EXCEPTION_CLASS(ParseError, CommonException)
};

// Expected values for one constructor. The technical message has no field because it is the same
// in each row, and the form names the constructor in failure output.
struct ConstructorCase {
    const char* form;
    int code;
    const wchar_t* user;
    const wchar_t* hint;
};

// The six constructors of every class of the family, with what each one sets.
template <class E>
std::vector<std::pair<ConstructorCase, E>> AllConstructors() {
    const std::wstring m = L"message", u = L"user", h = L"hint";
    // The codes cover a positive, a zero and a negative value, and -1 stands where the constructor
    // takes none. The vector copies its elements out of the initializer list, so the objects
    // checked later have already been copied once.
    return {
        {{"(code, m)", 7, L"", L""}, E(7, m)},
        {{"(code, m, u)", 0, L"user", L""}, E(0, m, u)},
        {{"(code, m, u, h)", -5, L"user", L"hint"}, E(-5, m, u, h)},
        {{"(m)", -1, L"", L""}, E(m)},
        {{"(m, u)", -1, L"user", L""}, E(m, u)},
        {{"(m, u, h)", -1, L"user", L"hint"}, E(m, u, h)},
    };
}

// Runs the same checks for any class of the family; only the expected kind differs between
// classes.
template <class E>
void ExpectConstructors(Exception::ExceptionType kind) {
    for (const auto& [c, e] : AllConstructors<E>()) {
        EXPECT_EQ(e.ErrorCode(), c.code) << c.form;
        // Only 0 means that there is no code, so the default -1 and the -5 of the table both count
        // as codes.
        EXPECT_EQ(e.HasErrorCode(), c.code != 0) << c.form;
        EXPECT_EQ(e.ErrorMessage(), L"message") << c.form;
        EXPECT_EQ(e.ErrorMessageSafe(), L"message") << c.form;
        EXPECT_EQ(e.ErrorUserMessage(), c.user) << c.form;
        // A first character other than NUL means that the expected text is not empty, which is
        // what the Has function must report.
        EXPECT_EQ(e.HasErrorUserMessage(), *c.user != 0) << c.form;
        EXPECT_EQ(e.ErrorUserHint(), c.hint) << c.form;
        EXPECT_EQ(e.HasErrorUserHint(), *c.hint != 0) << c.form;
        EXPECT_EQ(e.GetExceptionType(), kind) << c.form;
        // The kind is set in a constructor body that copying does not run, so this checks that the
        // copy takes it over as a plain member.
        const E copy(e);
        EXPECT_EQ(copy.GetExceptionType(), kind) << c.form;
        EXPECT_EQ(copy.ErrorUserHint(), c.hint) << c.form;
    }
}

TEST(ExceptionTest, ConstructorsSetCodeTextsAndKind) {
    ExpectConstructors<Exception>(Exception::Error);
    ExpectConstructors<CommonException>(Exception::Error);
    ExpectConstructors<WarningException>(Exception::Warning);
    ExpectConstructors<DateTimeWarning>(Exception::Warning);
    ExpectConstructors<ParseError>(Exception::Error);
}

TEST(ExceptionTest, MessageAloneGivesDefaults) {
    const Exception e(L"M");
    EXPECT_EQ(e.ErrorCode(), -1);
    // The default -1 is reported as a code although the caller gave none; a caller who wants no
    // code has to pass 0.
    EXPECT_TRUE(e.HasErrorCode());
    EXPECT_EQ(e.GetExceptionType(), Exception::Error);
    EXPECT_FALSE(e.HasErrorUserMessage());
    EXPECT_FALSE(e.HasErrorUserHint());
    EXPECT_TRUE(e.HasErrorMessage());
    EXPECT_FALSE(Exception(3, L"").HasErrorMessage());
}

TEST(ExceptionTest, SettersChainAndReplaceTexts) {
    Exception e(L"first");
    // Starts from the default code -1, so setting 0 shows that a code can be removed again. The
    // address check below proves that the chain works on the object itself and not on a copy.
    Exception& same = e.SetErrorCode(0)
                          .SetErrorMsg(L"second")
                          .SetErrorUserMsg(L"для вас")
                          .SetErrorUserHint(L"try again");
    EXPECT_EQ(&same, &e);
    EXPECT_FALSE(e.HasErrorCode());
    EXPECT_EQ(e.ErrorMessage(), L"second");
    EXPECT_EQ(e.ErrorUserMessage(), L"для вас");
    EXPECT_EQ(e.ErrorUserHint(), L"try again");
}

TEST(ExceptionTest, FullInfo) {
    struct Case {
        // Held by value as the base class, so the WarningException row is cut down to an Exception
        // that still has the warning kind. The expected text is unaffected, because formatting
        // does not look at the kind.
        Exception e;
        const wchar_t* expected;
    };
    // The rows combine code and message both present, one absent and both absent. The last row
    // shows that user message and hint stay out of the text.
    const Case cases[] = {
        {Exception(L"M"), L" : error -1 M"},
        {Exception(0, L""), L" : error no error info specified"},
        {Exception(42, L"disk is full"), L" : error 42 disk is full"},
        {Exception(0, L"no code"), L" : error no code"},
        {Exception(-7, L""), L" : error -7 no error info specified"},
        {WarningException(L"W"), L" : error -1 W"},  // " : error" for both kinds
        {Exception(1, L"m", L"user", L"hint"), L" : error 1 m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e.FullInfo(), c.expected);
        EXPECT_EQ(c.e.FormatErrorMessage(), c.expected);
    }
}

TEST(ExceptionTest, WhatEncodesTheMessageAsUtf8) {
    struct Case {
        std::wstring message;
        std::string expected;
    };
    // The Cyrillic word takes two bytes per letter and 0x1F600 takes four. The surrogates 0xD800
    // and 0xDFFF and the value 0x110000, one past the last code point 0x10FFFF, cannot be encoded
    // and give one "?" each. These values need a wchar_t of 32 bits.
    const Case cases[] = {
        {L"plain", "plain"},
        {L"Ошибка", "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0"},
        {std::wstring(L"a") + wchar_t(0xD800) + L"b", "a?b"},
        {std::wstring(1, wchar_t(0xDFFF)), "?"},
        {std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80"},
        {std::wstring(1, wchar_t(0x110000)), "?"},
        {L"", ""},
    };
    for (const auto& c : cases) {
        const Exception e(c.message);
        EXPECT_EQ(std::string(e.what()), c.expected);
        // Handlers that know only std::exception must get the same text through the virtual call.
        const std::exception& base = e;
        EXPECT_EQ(std::string(base.what()), c.expected);
    }
}

TEST(ExceptionTest, WhatFollowsTheCurrentMessage) {
    Exception e(L"old");
    // This pointer refers to the buffer inside the exception and is good only until the next
    // what(), so it is compared before the message changes and is not used afterwards.
    const char* first = e.what();
    EXPECT_STREQ(first, "old");
    e.SetErrorMsg(L"new text");
    EXPECT_STREQ(e.what(), "new text");
    // The copy has a buffer of its own and encodes the message that was current when it was made.
    const Exception copy(e);
    EXPECT_STREQ(copy.what(), "new text");
}

TEST(ExceptionTest, ClassSignatures) {
    const TypeIndex exception = typeid(Exception);
    const TypeIndex warning = typeid(WarningException);
    const TypeIndex common = typeid(CommonException);
    const TypeIndex date = typeid(DateTimeWarning);
    const TypeIndex parse = typeid(ParseError);
    using Signature = std::vector<TypeIndex>;

    // The order runs from the root class to the most derived one, so the comparisons check
    // position as well as content.
    EXPECT_EQ(Exception::StaticClassSignature(), Signature{exception});
    EXPECT_EQ(WarningException::StaticClassSignature(), (Signature{exception, warning}));
    EXPECT_EQ(CommonException::StaticClassSignature(), (Signature{exception, common}));
    EXPECT_EQ(DateTimeWarning::StaticClassSignature(), (Signature{exception, warning, date}));
    EXPECT_EQ(ParseError::StaticClassSignature(), (Signature{exception, common, parse}));

    // Through a base reference the signature is the dynamic class's.
    const DateTimeWarning d(L"bad date");
    // ClassSignature is virtual while StaticClassSignature depends on the class it is named with;
    // only the former can answer correctly through a base reference.
    const Exception& as_base = d;
    EXPECT_EQ(as_base.ClassSignature(), (Signature{exception, warning, date}));
    const WarningException w(L"w");
    EXPECT_EQ(static_cast<const Exception&>(w).ClassSignature(), (Signature{exception, warning}));
    EXPECT_EQ(Exception(L"e").ClassSignature(), Signature{exception});

    // Catching by reference keeps the thrown object whole. Three entries show that the handler
    // still sees a DateTimeWarning and not just its WarningException part.
    try {
        throw DateTimeWarning(3, L"caught as base");
    } catch (const WarningException& e) {
        EXPECT_EQ(e.GetExceptionType(), Exception::Warning);
        EXPECT_EQ(e.ClassSignature().size(), 3u);
    }
}

TEST(ExceptionTest, TypeNames) {
    EXPECT_STREQ(ExceptionTypeName(Exception::Error), L"error");
    EXPECT_STREQ(ExceptionTypeName(Exception::Warning), L"warning");
    // The enumeration has a fixed underlying type, so casting 5 is well defined although no
    // enumerator has that value.
    EXPECT_STREQ(ExceptionTypeName(static_cast<Exception::ExceptionType>(5)), L"");

    struct Case {
        const wchar_t* text;
        Exception::ExceptionType expected;
    };
    // Only an exact match counts: other case, a shorter text and a longer text all fall back to
    // the error kind, and so does null.
    const Case cases[] = {
        {L"warning", Exception::Warning}, {L"Warning", Exception::Error},
        {L"error", Exception::Error},     {L"", Exception::Error},
        {L"warnings", Exception::Error},  {L"warn", Exception::Error},
        {nullptr, Exception::Error},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExceptionTypeFromString(c.text), c.expected) << (c.text ? c.text : L"(null)");
    }
}

// Empty types that serve only to make the ErrorInfo instances different classes, and so different
// keys in the container.
struct SourceTag {};
struct OtherTag {};
using SourceInfo = ErrorInfo<SourceTag, std::wstring>;
using OtherInfo = ErrorInfo<OtherTag, int>;

TEST(ExceptionTest, CopiesShareErrorInformation) {
    Exception original(L"m");
    EXPECT_EQ(original.GetErrorInfo<SourceInfo>(), nullptr);
    // This attach has to come before the copy. It creates the container, and a copy made earlier
    // would hold none and later create one of its own, so the lookup through the original would
    // fail.
    original.AttachErrorInfo(std::make_shared<OtherInfo>(1));
    Exception copy(original);
    copy.AttachErrorInfo(std::make_shared<SourceInfo>(L"Save()"));
    // Attached through the copy after it was made, found through the original.
    ASSERT_NE(original.GetErrorInfo<SourceInfo>(), nullptr);
    EXPECT_EQ(original.GetErrorInfo<SourceInfo>()->value(), L"Save()");
    ASSERT_NE(copy.GetErrorInfo<OtherInfo>(), nullptr);
    EXPECT_EQ(copy.GetErrorInfo<OtherInfo>()->value(), 1);

    // At most one item per class: the present one stays.
    original.AttachErrorInfo(std::make_shared<SourceInfo>(L"Other()"));
    EXPECT_EQ(copy.GetErrorInfo<SourceInfo>()->value(), L"Save()");

    // The information outlives the exception it was attached through.
    auto moved_out = std::make_unique<Exception>(copy);
    // Both assignments drop their reference to the container, which leaves moved_out as its only
    // owner. Despite its name, moved_out was made by copying.
    copy = Exception(L"unrelated");
    original = Exception(L"unrelated");
    EXPECT_EQ(moved_out->GetErrorInfo<SourceInfo>()->value(), L"Save()");
}

TEST(ExceptionTest, ErrorInfoContainerKeepsTheFirstItemOfAClass) {
    ErrorInfoContainer container;
    auto first = std::make_shared<OtherInfo>(1);
    // The test keeps its own pointer to the first item, so Find can be compared by address and not
    // just by value.
    container.Insert(typeid(OtherInfo), first);
    container.Insert(typeid(OtherInfo), std::make_shared<OtherInfo>(2));
    EXPECT_EQ(container.Find(typeid(OtherInfo)), first.get());
    EXPECT_EQ(container.Find(typeid(SourceInfo)), nullptr);
}

// Captures the types and messages of what the log writes to the standard error stream while
// `fn` runs.
std::string LoggedBy(const std::function<void()>& fn) {
    ::testing::internal::CaptureStderr();
    // The function must catch what it throws. An exception passing through here would skip the
    // call that ends the capture and leave it active for the next test.
    fn();
    return log::testing::TypeAndMessage(::testing::internal::GetCapturedStderr());
}

// Turns each byte into one wide character, which is right only for ASCII, such as the English
// strerror texts used here.
std::wstring Widened(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

TEST(ErrorLogTest, LogFunctionsWriteRecords) {
    EXPECT_EQ(LoggedBy([] { ErrorMsg(L"plain error"); }), "ERROR\tplain error\n");
    EXPECT_EQ(LoggedBy([] { ErrorMsg(std::wstring(L"ошибка")); }),
              "ERROR\t\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\n");
    // The view ends inside a longer literal with no NUL at that point, so the log has to respect
    // its length: 6 characters of "viewed text" are "viewed".
    EXPECT_EQ(LoggedBy([] { ErrorMsg(StringView(L"viewed text").left(6)); }), "ERROR\tviewed\n");
    // Only the technical message appears in the record; the user's text stays out of it.
    EXPECT_EQ(LoggedBy([] { ErrorUserMsg(L"tech", L"user"); }), "ERROR\ttech\n");
    EXPECT_EQ(LoggedBy([] { WarningMsg(L"careful"); }), "WARNING\tcareful\n");
    EXPECT_EQ(LoggedBy([] { WarningMsg(std::wstring(L"w2")); }), "WARNING\tw2\n");
    EXPECT_EQ(LoggedBy([] { WriteErrorMsgToLog(StringView(L"direct"), StringView(), false); }),
              "ERROR\tdirect\n");
    // The byte FF cannot occur in UTF-8 and is logged as U+FFFD, whose encoding is EF BF BD.
    EXPECT_EQ(LoggedBy([] { detail::WriteExceptionErrorMessage("bad \xFF byte"); }),
              "ERROR\tbad \xEF\xBF\xBD byte\n");
}

TEST(ErrorLogTest, FatalErrorReportsToSubscribersBeforeTheRecord) {
    std::vector<std::wstring> seen;
    // The list outlives this test and the callback refers to a local vector, so it has to be
    // unsubscribed before the vector goes away.
    const auto id = AlarmList::Instance().Subscribe([&](const std::wstring& m) {
        seen.push_back(m);
        // The subscriber writes a record itself, so the order of the two captured lines shows that
        // it ran before the error was logged.
        WarningMsg(L"subscriber saw " + m);
    });
    EXPECT_EQ(LoggedBy([] { FatalErrorMsg(L"boom"); }),
              "WARNING\tsubscriber saw boom\nERROR\tboom\n");
    // Made while still subscribed, so the single entry in seen proves that an ordinary error does
    // not reach subscribers.
    EXPECT_EQ(LoggedBy([] { ErrorMsg(L"not fatal"); }), "ERROR\tnot fatal\n");
    AlarmList::Instance().Unsubscribe(id);
    EXPECT_EQ(seen, std::vector<std::wstring>{L"boom"});
}

TEST(ErrorLogTest, InternalServerErrorText) {
    // 34 characters, a line break and 23 more make 58.
    EXPECT_EQ(INTERNAL_SERVER_ERROR_MSG.size(), 58u);
    EXPECT_EQ(INTERNAL_SERVER_ERROR_MSG,
              L"An internal server error occurred.\nPlease try again later.");
}

TEST(ErrorLogTest, SysErrorThrowsMessageFollowedByErrnoText) {
    struct Case {
        int error;
        bool with_user;
    };
    // Each errno value runs with and without a user message. With errno 0 nothing is appended, and
    // the message ends with the blank after the colon.
    const Case cases[] = {{ENOENT, false}, {ENOENT, true}, {0, false}, {0, true}};
    for (const auto& c : cases) {
        const std::wstring expected =
            std::wstring(L"open /missing: ") + (c.error ? Widened(std::strerror(c.error)) : L"");
        std::wstring thrown;
        const std::string log = LoggedBy([&] {
            try {
                // Set right before the call and inside the capture, because library calls made in
                // between could change errno.
                errno = c.error;
                if (c.with_user) {
                    SysError(L"open /missing: ", L"Файл не найден");
                } else {
                    SysError(L"open /missing: ");
                }
            } catch (const Exception& e) {
                thrown = e.ErrorMessage();
                EXPECT_EQ(e.ErrorCode(), -1);
                EXPECT_EQ(e.ErrorUserMessage(), c.with_user ? L"Файл не найден" : L"");
            }
        });
        EXPECT_EQ(thrown, expected) << c.error;
        if (c.error == ENOENT) {
            // Compares with a literal as well, so that the check does not rest on strerror alone.
            EXPECT_EQ(thrown, L"open /missing: No such file or directory");
        }
        EXPECT_EQ(log, "ERROR\topen /missing: " +
                           std::string(c.error ? std::strerror(c.error) : "") + "\n");
    }
}

TEST(ErrorLogTest, SysErrorMsgAndGetSysErrorMsg) {
    errno = 0;
    // No error gives an empty text, although strerror itself has a description for 0.
    EXPECT_EQ(GetSysErrorMsg(), L"");
    errno = ENOENT;
    EXPECT_EQ(GetSysErrorMsg(), L"No such file or directory");
    errno = 123456;  // no description: whatever the C library says
    EXPECT_EQ(GetSysErrorMsg(), Widened(std::strerror(123456)));
    EXPECT_EQ(LoggedBy([] {
                  errno = EACCES;
                  SysErrorMsg(L"write: ");
              }),
              "ERROR\twrite: Permission denied\n");
}

TEST(ErrorLogTest, InternalErrorsLogThenThrowWithTheUserMessage) {
    struct Case {
        const char* form;
        std::function<void()> raise;
        int code;
    };
    // One row per way to call the raiser. The forms without a code must give -1, and the cut view
    // must end after 8 characters, dropping the two exclamation marks.
    const Case cases[] = {
        {"(code, view)", [] { detail::ThrowInternalError(12, StringView(L"internal")); }, 12},
        {"(C string)", [] { detail::ThrowInternalError(L"internal"); }, -1},
        {"(view)", [] { detail::ThrowInternalError(StringView(L"internal!!").left(8)); }, -1},
        {"(wstring)", [] { detail::ThrowInternalError(std::wstring(L"internal")); }, -1},
        {"(wstring, code)", [] { detail::ThrowInternalError(std::wstring(L"internal"), 3); }, 3},
    };
    for (const auto& c : cases) {
        // The expectations in the handler do not run if nothing is thrown; this flag turns that
        // case into a failure.
        bool thrown = false;
        const std::string log = LoggedBy([&] {
            try {
                c.raise();
            } catch (const Exception& e) {
                thrown = true;
                EXPECT_EQ(e.ErrorCode(), c.code) << c.form;
                EXPECT_EQ(e.ErrorMessage(), L"internal") << c.form;
                EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG) << c.form;
                EXPECT_EQ(e.GetExceptionType(), Exception::Error) << c.form;
            }
        });
        EXPECT_TRUE(thrown) << c.form;
        EXPECT_EQ(log, "ERROR\tinternal\n") << c.form;
    }
}

TEST(ErrorLogTest, TracedAndTwoArgumentErrorsLogTheirFinalText) {
    // Captures nothing, so it can be passed as a plain function together with a context pointer,
    // which is null here.
    const auto writer = [](WStringBuilder& b, void*) { b << L"reading config"; };
    std::wstring message = L"bad key";
    std::wstring thrown;
    std::string log = LoggedBy([&] {
        // Has to be alive when the error is raised, so it is declared outside the try block; its
        // text is then part of the decorated message.
        detail::InfoStackAgent agent(writer, nullptr);
        try {
            detail::ThrowTracedError(7, message);
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorCode(), 7);
            EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
            thrown = e.ErrorMessage();
        }
    });
    // The caller's text is replaced by the decorated one, which is what is thrown and logged.
    EXPECT_NE(message.find(L"reading config"), std::wstring::npos);
    EXPECT_NE(message.find(L"bad key"), std::wstring::npos);
    EXPECT_EQ(thrown, message);
    EXPECT_NE(log.find("reading config"), std::string::npos);

    // The pattern names its second text first, so the result "copy src to dst" shows that texts
    // are placed by number and not by order of appearance.
    const struct {
        const char* form;
        std::function<void()> raise;
        int code;
    } twoTexts[] = {
        {"ThrowError<Exception>",
         [] { detail::ThrowError<Exception>(L"copy %2% to %1%", L"dst", L"src"); }, -1},
        {"ThrowErrorWithTexts",
         [] { detail::ThrowErrorWithTexts(L"copy %2% to %1%", L"dst", L"src"); }, -1},
        {"ThrowErrorFormat<Exception>",
         [] {
             detail::ThrowErrorFormat<Exception>(StringView(L"copy %2% to %1%"), L"dst", L"src");
         },
         -1},
        {"ThrowErrorFormatCode",
         [] { detail::ThrowErrorFormatCode(9, StringView(L"copy %2% to %1%"), L"dst", L"src"); },
         9},
    };
    for (const auto& c : twoTexts) {
        // Every row produces the same text, so a value left from the previous row would hide a
        // raiser that threw nothing.
        thrown.clear();
        log = LoggedBy([&] {
            try {
                c.raise();
            } catch (const Exception& e) {
                EXPECT_EQ(e.ErrorCode(), c.code) << c.form;
                EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG) << c.form;
                thrown = e.ErrorMessage();
            }
        });
        EXPECT_EQ(thrown, L"copy src to dst") << c.form;
        EXPECT_EQ(log, "ERROR\tcopy src to dst\n") << c.form;
    }
}

TEST(ErrorLogTest, WarningErrorsLogAWarningAndThrowTheInternalUserMessage) {
    bool thrown = false;
    const std::string log = LoggedBy([&] {
        try {
            // The record is a warning, yet the exception carries the same user message as an
            // internal error.
            detail::ThrowWarningError(L"bad value", 4);
        } catch (const Exception& e) {
            thrown = true;
            EXPECT_EQ(e.ErrorCode(), 4);
            EXPECT_EQ(e.ErrorMessage(), L"bad value");
            EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
        }
    });
    EXPECT_TRUE(thrown);
    EXPECT_EQ(log, "WARNING\tbad value\n");
}

TEST(ErrorLogTest, LoggedErrorsKeepTheCallersUserMessage) {
    bool thrown = false;
    const std::string log = LoggedBy([&] {
        try {
            // The user message differs from the internal-error text, so the check below shows that
            // it is passed on unchanged, while the log gets only the technical one.
            detail::ThrowLoggedError(L"disk full", L"Нет места", 28);
        } catch (const Exception& e) {
            thrown = true;
            EXPECT_EQ(e.ErrorCode(), 28);
            EXPECT_EQ(e.ErrorMessage(), L"disk full");
            EXPECT_EQ(e.ErrorUserMessage(), L"Нет места");
        }
    });
    EXPECT_TRUE(thrown);
    EXPECT_EQ(log, "ERROR\tdisk full\n");
}

}  // namespace
}  // namespace ovra
