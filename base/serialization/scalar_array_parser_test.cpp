/*
 * Checks which braces texts the parser accepts and refuses, that threads do not share a parser,
 * and how the order of elements maps to flag numbers. Two tests drive FiniteStateMachine directly,
 * for replaced states and for callbacks that throw.
 */
#include "base/serialization/scalar_array_parser.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/fields/fields_test_support.h"
#include "base/records/fld_format.h"
#include "base/serialization/type_system_error.h"

namespace ovra::ScalarArrayUtilities {
namespace {

using fields_test::ThrownMessage;
using Items = std::vector<std::wstring>;

TEST(ArrayParser, AcceptedTexts) {
    struct Case {
        const wchar_t* text;
        Items items;
    };
    // The opening brace may be missing or repeated, and '}' pushes an element even when nothing
    // was quoted, hence one empty item for "{}". In the fourth text each doubled quote gives one
    // quote.
    const Case cases[] = {
        {L"{\"a\",\"b\"}", {L"a", L"b"}},
        {L"\"a\",\"b\"}", {L"a", L"b"}},
        {L"{{\"a\",{\"b\"}", {L"a", L"b"}},
        {L"{\"say \"\"hi\"\"\"}", {L"say \"hi\""}},
        {L"{\"a,b}\"}", {L"a,b}"}},
        {L"{\" x\ny \"}", {L" x\ny "}},
        {L"{}", {L""}},
        {L"{\"a\",}", {L"a", L""}},
        {L"{\"\"}", {L""}},
        {L"{\"true\",\"null\"}", {L"true", L"null"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        // Parse appends, so each case needs an empty vector. The parser is the same one
        // throughout, so text left over from an earlier case would show.
        Items items;
        EXPECT_TRUE(ThreadArrayParser().Parse(c.text, items));
        EXPECT_EQ(items, c.items);
    }
}

TEST(ArrayParser, RejectedTexts) {
    for (const wchar_t* text : {L"{ \"a\"}", L"{a}", L"{\"a\"} ", L"{\"a\"", L"", L"{,\"a\"}",
                                L"{\"a\",,\"b\"}", L"{\"a\"}}", L"{\"a\" ,\"b\"}"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(text)));
        Items items;
        EXPECT_FALSE(ThreadArrayParser().Parse(text, items));
    }
}

TEST(ArrayParser, EachThreadHasItsOwnParser) {
    ArrayParser* here = &ThreadArrayParser();
    EXPECT_EQ(here, &ThreadArrayParser());
    ArrayParser* there = nullptr;
    Items items;
    std::thread other([&] {
        there = &ThreadArrayParser();
        there->Parse(L"{\"x\"}", items);
    });
    // The join makes `there` and `items` ready to read. The other thread's parser is gone by then,
    // so `there` serves only for the comparison.
    other.join();
    EXPECT_NE(here, there);
    EXPECT_EQ(items, Items{L"x"});
}

TEST(FiniteStateMachine, ReplacingAStateDropsTransitionsToTheOldOne) {
    FiniteStateMachine<wchar_t> machine;
    auto& done = machine.AddState(L"done");
    done.SetFinal(true);
    machine.StartState().AddTransition(L'x', &done, nullptr, nullptr);
    EXPECT_TRUE(machine.Run(L"x", 1));
    // Adding "done" again puts a new state in place of the old one, and the transition on 'x' goes
    // with the old.
    machine.AddState(L"done");
    EXPECT_FALSE(machine.Run(L"x", 1));
}

TEST(FiniteStateMachine, CallbackErrorsPassThrough) {
    FiniteStateMachine<wchar_t> machine;
    auto& next = machine.AddState(L"next");
    machine.StartState().AddTransition(
        L'x', &next,
        FiniteStateMachine<wchar_t>::MakeCallback(
            [](const wchar_t*, unsigned long) -> bool { throw Exception(L"stop"); }),
        nullptr);
    EXPECT_EQ(ThrownMessage([&] { machine.Run(L"x", 1); }), L"stop");
}

class FlagsText : public ::testing::Test {
protected:
    FlagsText() {
        // The numbers have gaps, so a flag set by position instead of by dictionary number would
        // land on the wrong one.
        format.AddDictionaryEntry(0, L"Первый");
        format.AddDictionaryEntry(3, L"Второй");
        format.AddDictionaryEntry(5, L"Третий");
    }
    FldFormat format{L"Права", ftFLAGS, 0};
};

TEST_F(FlagsText, ElementsSetTheDictionaryFlagsInOrder) {
    // The second element goes to flag 3, the second dictionary entry. The fourth has no entry and
    // is ignored, and flag 1, which is not in the dictionary, stays indeterminate.
    const TriFlags flags = FlagsFromArrayText(L"{\"true\",\"false\",\"null\",\"true\"}", format);
    EXPECT_TRUE(flags[0] == true);
    EXPECT_TRUE(flags[3] == false);
    EXPECT_TRUE(boost::logic::indeterminate(flags[5]));
    EXPECT_TRUE(boost::logic::indeterminate(flags[1]));
}

TEST_F(FlagsText, Refusals) {
    struct Case {
        const wchar_t* text;
        const wchar_t* message;
    };
    // The first text fails only at the third dictionary entry, after two good elements; the second
    // shows that the states are case-sensitive.
    const Case cases[] = {
        {L"{\"true\",\"null\"}", L"Несоответствие количества флагов формату поля Права"},
        {L"{\"TRUE\",\"false\",\"null\"}", L"Недопустимое значение TRUE флага Первый в поле Права"},
        {L"{true}", L"Ошибка при разборе массива скалярных значений"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(
            ThrownMessage<RPCTypeSystemException>([&] { FlagsFromArrayText(c.text, format); }),
            c.message);
    }
}

}  // namespace
}  // namespace ovra::ScalarArrayUtilities
