/*
 * Checks the JSON readers through whole texts: each test parses a literal and looks at the values,
 * messages or offsets that come back. The expectations pin exact error wording, including its
 * spelling and language, so a reworded message breaks them. Number handling gets the most weight,
 * with both hand-picked texts and a large seeded random set written by the JSON writer and read
 * back. Readers of child values are used while the root that owns their document is still held.
 */
#include "rpc/json_object_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <random>
#include <sstream>
#include <vector>

#include "base/values/rpc_file.h"
#include "rpc/rpc_errors.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

using test::Parse;

// The ParseError of parsing the text, or a failure when it parses.
ParseError ParseFailure(const std::wstring& text) {
    // Only ParseError is caught, so another exception type escapes and fails the calling test. The
    // error is returned by value because the caught object ends with the handler.
    try {
        Parse(text);
    } catch (const ParseError& e) {
        return e;
    }
    // Records the failure without leaving the function, which still has to return something; the
    // caller's comparisons then fail as well.
    ADD_FAILURE() << "parsed";
    return ParseError(L"");
}

// Nested(2) is "[[]]": balanced, so depth is the only thing that can be wrong with it.
std::wstring Nested(int depth) { return std::wstring(depth, L'[') + std::wstring(depth, L']'); }

// Covers the parser's error kinds with the position and wording passed on to the caller. A change
// of parse flags, such as allowing comments or NaN, would show up here.
TEST(JsonObjectReaderTest, MalformedTextsFailWithOffsetAndRapidJsonText) {
    struct Case {
        std::wstring text;
        unsigned long offset;
        const wchar_t* reason;
    };
    // Offsets count characters from 0. In "[1,]" the offset 3 is the closing bracket, where a
    // value was expected; blanks are skipped first, so "   " fails at its end, 3. For a broken
    // escape the offset is that of the backslash, and in the case with a raw tab it is the tab
    // itself.
    const Case cases[] = {
        {L"", 0, L"The document is empty."},
        {L"   ", 3, L"The document is empty."},
        {L"{} x", 3, L"The document root must not follow by other values."},
        {L"[1,]", 3, L"Invalid value."},
        {L"{\"a\":1,}", 7, L"Missing a name for object member."},
        {L"{\"a\" 1}", 5, L"Missing a colon after a name of object member."},
        {L"[1 2]", 3, L"Missing a comma or ']' after an array element."},
        {L"{\"a\":1 \"b\"}", 7, L"Missing a comma or '}' after an object member."},
        {L"\"abc", 4, L"Missing a closing quotation mark in string."},
        {L"\"\\u12G4\"", 1, L"Incorrect hex digit after \\u escape in string."},
        {L"\"\\uD800x\"", 1, L"The surrogate pair in string is invalid."},
        {L"\"\\x\"", 1, L"Invalid escape character in string."},
        {L"\"a\tb\"", 2, L"Invalid escape character in string."},
        {L"1.", 2, L"Miss fraction part in number."},
        {L"1e", 2, L"Miss exponent in number."},
        {L"[1] // c", 4, L"The document root must not follow by other values."},
        {L"NaN", 0, L"Invalid value."},
    };
    for (const Case& c : cases) {
        // Names the text in any failure below, since the table rows share the same assertions.
        SCOPED_TRACE(c.text);
        const ParseError e = ParseFailure(c.text);
        EXPECT_EQ(e.GetErrorOffset(), c.offset);
        // The offset appears twice in the error, as a value and inside the message, and the two
        // have to agree.
        EXPECT_EQ(e.ErrorMessage(),
                  L"Parse error (offset " + std::to_wstring(c.offset) + L"): " + c.reason);
        EXPECT_EQ(e.ErrorCode(), -1);
    }
}

TEST(JsonObjectReaderTest, NestingIsLimitedTo512) {
    // The deepest nesting still accepted. One level more must fail, so the pair fixes the limit
    // from both sides.
    EXPECT_NO_THROW(Parse(Nested(512)));
    const ParseError e = ParseFailure(Nested(513));
    // The 513th bracket has index 512 and is already consumed when the handler refuses it, which
    // puts the offset at 513. The much deeper text below stops at the same place, showing that
    // parsing does not go on past the limit.
    EXPECT_EQ(e.GetErrorOffset(), 513ul);
    // A hostile depth is refused the same way instead of exhausting the stack.
    EXPECT_EQ(ParseFailure(Nested(200000)).GetErrorOffset(), 513ul);
}

TEST(JsonObjectReaderTest, JsonParseLeavesTheArgumentEmptyAndTheTextEndsAtNul) {
    std::wstring text = L"{\"a\":1}";
    std::unique_ptr<IObjectReader> reader(JsonParse(std::move(text), 0));
    // std::move alone changes nothing; the string is empty because JsonParse clears it. The second
    // half checks the same for a text that fails to parse.
    EXPECT_TRUE(text.empty());
    std::wstring bad = L"{";
    EXPECT_THROW(JsonParse(std::move(bad), 0), ParseError);
    EXPECT_TRUE(bad.empty());
    // The explicit length 9 keeps the NUL and what follows in the string; without it the
    // constructor itself would stop at the NUL and the test would prove nothing.
    EXPECT_EQ(Parse(std::wstring(L"7\0garbage", 9))->ScalarType(), IObjectReader::Integer);
}

TEST(JsonObjectReaderTest, KindsOfValues) {
    // Type and scalar kind are written as plain numbers, so the test also notices when an
    // enumerator changes its value.
    struct Case {
        const wchar_t* text;
        int type;
        int scalar;
    };
    // Type is 0 for an object, 1 for an array, 2 for a scalar and 3 for null; scalar kind is -1
    // for none, then 0 bool, 1 integer, 2 double, 3 string. The long numbers sit on the edges: the
    // lowest signed 64-bit value, the highest unsigned one, and the next above it, which can only
    // be a double. 1e2 is a double despite its whole value.
    const Case cases[] = {
        {L"{}", 0, -1},
        {L"[]", 1, -1},
        {L"null", 3, -1},
        {L"true", 2, 0},
        {L"42", 2, 1},
        {L"-9223372036854775808", 2, 1},
        {L"18446744073709551615", 2, 1},
        {L"18446744073709551616", 2, 2},
        {L"1.0", 2, 2},
        {L"1e2", 2, 2},
        {L"\"s\"", 2, 3},
    };
    for (const Case& c : cases) {
        const auto reader = Parse(c.text);
        EXPECT_EQ(reader->Type(), c.type) << c.text;
        EXPECT_EQ(reader->ScalarType(), c.scalar) << c.text;
    }
}

TEST(JsonObjectReaderTest, MemberLookup) {
    // The duplicate "a" serves two checks: lookup finds the first, while the item count includes
    // both.
    const auto reader = Parse(L"{\"a\":1,\"a\":2,\"b\":{\"c\":\"x\"}}");
    long value = 0;
    (*reader)[L"a"]->Read(value);
    EXPECT_EQ(value, 1);  // the first of duplicate names
    EXPECT_TRUE(reader->HasMember(L"b"));
    EXPECT_FALSE(reader->HasMember(L"A"));
    std::wstring text;
    reader->ApplyTo(L"b", [&](const IObjectReader& b) { (*b[L"c"]).Read(text); });
    EXPECT_EQ(text, L"x");
    // Operator access and ApplyTo share the same search, so a missing name throws either way.
    EXPECT_EQ(test::ThrownMessage([&] { (*reader)[L"zz"]; }), L"В объекте нет поля zz");
    EXPECT_THROW(reader->ApplyTo(L"zz", [](const IObjectReader&) {}), InvalidParams);

    // A scalar is treated like an object without members: the same message, and no separate type
    // error.
    const auto scalar = Parse(L"42");
    EXPECT_FALSE(scalar->HasMember(L"a"));
    EXPECT_EQ(test::ThrownMessage([&] { (*scalar)[L"a"]; }), L"В объекте нет поля a");
    EXPECT_EQ(scalar->NumberOfChildItems(), 0u);
    EXPECT_EQ(reader->NumberOfChildItems(), 3u);
}

TEST(JsonObjectReaderTest, TypedReads) {
    // Pairs a text with one of the reads, so that a single loop can drive overloads of different
    // types.
    struct Case {
        const wchar_t* text;
        std::function<void(const IObjectReader&)> read;
        const wchar_t* error;  // null: succeeds
    };
    // Shared targets of the lambdas below, which capture them by reference.
    long l = 0;
    unsigned long u = 0;
    double d = 0;
    bool b = false;
    std::wstring s;
    const auto readLong = [&](const IObjectReader& r) { r.Read(l); };
    const auto readUlong = [&](const IObjectReader& r) { r.Read(u); };
    const auto readDouble = [&](const IObjectReader& r) { r.Read(d); };
    const auto readBool = [&](const IObjectReader& r) { r.Read(b); };
    const auto readText = [&](const IObjectReader& r) { r.Read(s); };
    const auto readString = [&](const IObjectReader& r) { r.ReadString(s); };
    // Each row is a near miss: a whole-valued double for an integer, a trailing blank in a numeric
    // string, a value beyond the signed range, a negative for an unsigned read, the wrong letter
    // case. "5" shows that the plain string read does not convert numbers.
    const Case cases[] = {
        {L"1.0", readLong, L"Тип не преобразуется к Int64"},
        {L"\"12 \"", readLong, L"Тип не преобразуется к Int64"},
        {L"18446744073709551615", readLong, L"Тип не преобразуется к Int64"},
        {L"-1", readUlong, L"Тип не преобразуется к UInt64"},
        {L"\"1.5\"", readDouble, L"Тип не преобразуется к double"},
        {L"\"TRUE\"", readBool, L"Тип не преобразуется к bool"},
        {L"5", readText, L"Тип не преобразуется к string"},
        {L"[]", readString, L"Тип не преобразовывается в строку"},
    };
    for (const Case& c : cases) {
        const auto reader = Parse(c.text);
        EXPECT_EQ(test::ThrownMessage([&] { c.read(*reader); }), c.error) << c.text;
    }

    Parse(L"\"12\"")->Read(l);
    EXPECT_EQ(l, 12);
    // An empty string counts as a whole number of no digits and gives 0.
    Parse(L"\"\"")->Read(l);
    EXPECT_EQ(l, 0);
    Parse(L"18446744073709551615")->Read(u);
    EXPECT_EQ(u, 18446744073709551615ul);
    Parse(L"3")->Read(d);
    EXPECT_EQ(d, 3.0);
    Parse(L"\"true\"")->Read(b);
    EXPECT_TRUE(b);
    Parse(L"null")->Read(s);
    EXPECT_EQ(s, L"");
    // The backslashes are doubled, so the JSON parser does the unescaping and not the C++
    // compiler. The surrogate pair has to come out as the single code point U+1F600.
    Parse(L"\"a\\n\\u0416\\uD83D\\uDE00\"")->Read(s);
    EXPECT_EQ(s, L"a\nЖ\U0001F600");

    // Inputs that ReadString converts, in contrast to the strict read above: numbers, null and
    // booleans come back as their JSON words, and a string comes back without its quotes.
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"5", L"5"},
        {L"-5", L"-5"},
        {L"18446744073709551615", L"18446744073709551615"},
        {L"null", L"null"},
        {L"false", L"false"},
        {L"\"x\"", L"x"},
        {L"2.5", L"2.5"}};
    for (const auto& [text, expected] : strings) {
        Parse(text)->ReadString(s);
        EXPECT_EQ(s, expected) << text;
    }
}

// A number held as a double reads as text with the digits it was written with, which may be
// more than a double keeps; as a double it is the nearest one. Children, members, clones and
// iterations reach the text alike.
TEST(JsonObjectReaderTest, NumbersReadAsTextKeepTheirOwnDigits) {
    // The texts vary in trailing zeros, exponent form and digit count. 1.50 and 1E2 would lose
    // their form if written anew from the double, and 9007199254740993.00 would lose its value, as
    // that whole number lies between two doubles.
    const wchar_t* const numbers[] = {
        L"12345678901234.56", L"9007199254740993.00", L"0.30000000000000004", L"1.50", L"-0.0",
        L"1E2", L"2.5e-3", L"-7.25", L"1e+300", L"1e-07", L"100.0", L"1e+15", L"0.1", L"1e5",
        L"1.0e+300", L"0.0001", L"0.00001", L"1e-05", L"123456789012345.0",
        L"9.007199254740994e+15", L"1.7976931348623157e+308", L"5e-324", L"-0.5",
        // The same double as a shorter text, or another form of it.
        L"0.10000000000000001", L"0.1000000000000000055511", L"123.45678901234568",
        L"-123.45678901234567", L"1234567890123456.7", L"9007199254740993.0",
        L"0.00012345678901234567", L"100.00", L"1.5000000000000000001", L"0.000123",
        // Beyond 64 bits: held as a double as well.
        L"123456789012345678901234567890", L"18446744073709551616"};
    for (const wchar_t* number : numbers) {
        SCOPED_TRACE(::testing::PrintToString(number));
        const std::wstring n(number);
        // Puts the same number at three places: a member, an array element and an array inside an
        // object. The fourth reading comes from a clone of the member.
        const auto reader =
            Parse(L"{\"a\":" + n + L",\"b\":[true," + n + L",{\"c\":[" + n + L"]}],\"d\":\"x\"}");
        std::vector<std::wstring> texts;
        const auto readString = [&](const IObjectReader& r) {
            std::wstring text;
            r.ReadString(text);
            texts.push_back(text);
        };
        readString(*(*reader)[L"a"]);
        reader->ApplyTo(L"b", [&](const IObjectReader& b) {
            b.ApplyTo(1ul, readString);
            b.ApplyTo(2ul, [&](const IObjectReader& o) {
                o.ApplyTo(L"c", [&](const IObjectReader& c) { c.IterateArray(readString); });
            });
        });
        reader->IterateObject([&](const StringView& name, const IObjectReader& member) {
            // Reads through the clone, which has to carry the number texts along with the node;
            // without them 1.50 would come back rewritten.
            if (name == L"a") readString(*member.Clone());
        });
        // One entry each for the member, the indexed element, the iterated element and the clone.
        // Comparing the whole vector also catches a callback that did not run.
        EXPECT_EQ(texts, std::vector<std::wstring>(4, n));
        double d = 0;
        (*reader)[L"a"]->Read(d);
        EXPECT_DOUBLE_EQ(d, std::wcstod(number, nullptr));
        // Here the number is the root itself, with no bracket or comma after it, so its text ends
        // at the end of the document.
        Parse(n)->ReadString(texts.front());
        EXPECT_EQ(texts.front(), n);
    }
}

// Doubles as the writers write them read as that text, whatever their digits, at every
// protocol (the reader writes them anew where it keeps no text of its own), and as the very
// double that was written.
TEST(JsonObjectReaderTest, DoublesReadAsTheTextTheWritersWrote) {
    // A fixed seed keeps the values the same from run to run, so a failure can be repeated.
    std::mt19937_64 random(119);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        double d = 0;
        // Random bit patterns include infinities and NaN, which JSON has no number for, so those
        // are drawn again.
        do {
            d = std::bit_cast<double>(random());
        } while (!std::isfinite(d));
        values.push_back(d);
        // Amounts with two decimals, from 0 to 999999.99: short decimal texts whose doubles are
        // mostly inexact.
        values.push_back(static_cast<double>(random() % 100000000) / 100);
        // Values rounded to float and widened again. Those too large for a float are dropped by
        // the check below.
        const auto single = static_cast<float>(d);
        if (std::isfinite(single)) values.push_back(static_cast<double>(single));
        // Whole numbers below 1000 divided by a power of two up to 2^39, hence exact binary
        // fractions: 3 with i = 2 gives 0.75.
        values.push_back(std::ldexp(static_cast<double>(random() % 1000), -(i % 40)));
    }
    // The same values are written at two protocol versions, and reading has to restore the text at
    // both.
    for (int protocol : {1, 6}) {
        const std::wstring text = test::WriteJson(
            [&](IObjectWriter& w) {
                w.BeginWriteArray();
                for (double d : values) w.WriteElem(d, IObjectWriter::kDefaultDigits);
                w.EndWriteArray();
            },
            protocol);
        const auto reader = Parse(text);
        // The array text is rebuilt from the texts read back and compared once at the end, so
        // separators and order are checked together with the digits.
        std::wstring back = L"[";
        std::size_t misread = 0;
        std::size_t i = 0;
        reader->IterateArray([&](const IObjectReader& item) {
            std::wstring number;
            item.ReadString(number);
            // Past the opening bracket there is already an element, so a comma is due.
            if (back.size() > 1) back += L',';
            back += number;
            double d = 0;
            item.Read(d);
            // Comparing bits is stricter than ==, which would take -0.0 for 0.0. Mismatches are
            // counted, not asserted one by one, to keep a failure from printing thousands of
            // lines; the running index relies on iteration in array order.
            misread += std::bit_cast<std::uint64_t>(d) != std::bit_cast<std::uint64_t>(values[i++]);
        });
        EXPECT_EQ(back + L"]", text) << protocol;
        EXPECT_EQ(misread, 0u) << protocol;
    }
}

TEST(JsonObjectReaderTest, ArraysAndIteration) {
    const auto reader = Parse(L"[10,{\"k\":true},[]]");
    // Index 2 is the last of three elements and 3 the first one past the end; the empty array has
    // not even an index 0.
    EXPECT_TRUE(reader->HasChildItem(2));
    EXPECT_FALSE(reader->HasChildItem(3));
    EXPECT_FALSE(Parse(L"[]")->HasChildItem(0));
    int items = 0;
    reader->IterateAll([&](boost::optional<StringView> name, const IObjectReader&) {
        // Array elements come without a name, so the optional has to be empty for each of them.
        EXPECT_FALSE(name);
        ++items;
    });
    EXPECT_EQ(items, 3);
    try {
        reader->ApplyTo(3ul, [](const IObjectReader&) {});
        ADD_FAILURE();
    } catch (const InvalidParams& e) {
        // The message and the index travel separately: the index is the user message, not part of
        // the error text.
        EXPECT_EQ(e.ErrorMessage(), L"В json-массиве нет элемента с индексом ");
        EXPECT_EQ(e.ErrorUserMessage(), L"3");
    }
    EXPECT_EQ(test::ThrownMessage([&] { Parse(L"{}")->ApplyTo(0ul, [](const IObjectReader&) {}); }),
              L"Объект не является массивом");
    EXPECT_EQ(
        test::ThrownMessage([&] { Parse(L"1")->IterateAll([](auto, const IObjectReader&) {}); }),
        L"The value is neither an object nor an array.");
    std::wstring names;
    // Members come in document order and not sorted, hence "ba".
    Parse(L"{\"b\":1,\"a\":2}")->IterateObject([&](const StringView& name, const IObjectReader&) {
        names += name.to_string();
    });
    EXPECT_EQ(names, L"ba");
}

TEST(JsonObjectReaderTest, ClonesOfChildrenButNotOfTheRoot) {
    const auto reader = Parse(L"{\"a\":[1,2]}");
    EXPECT_EQ(test::ThrownMessage([&] { reader->Clone(); }),
              L"RootJsonObjectReader can not be cloned");
    // The member reader stands on a node of the root's document. Its clone counts the same two
    // elements, and both rely on the root still being in scope.
    const auto member = (*reader)[L"a"];
    const auto copy = member->Clone();
    EXPECT_EQ(copy->NumberOfChildItems(), 2u);
}

TEST(JsonObjectReaderTest, FileObjects) {
    RpcFile file;
    // Null content is valid and means an empty file, unlike a missing content member, which is
    // among the failures below.
    Parse(L"{\"Данные\":null}")->Read(file);
    EXPECT_EQ(file.Size(), 0u);

    RpcFile named;
    Parse(
        L"{\"Данные\":\"YWJj\",\"ИмяФайла\":\"a.txt\",\"Ид\":\"7\",\"ContentType\":\"text/plain\"}")
        ->Read(named);
    // "YWJj" is the Base64 form of "abc", so the size is that of the decoded bytes, 3, and not the
    // 4 characters in the text.
    EXPECT_EQ(named.Size(), 3u);
    std::vector<unsigned char> data;
    named.GetData(data);
    EXPECT_EQ(std::string(data.begin(), data.end()), "abc");
    EXPECT_EQ(named.Name(), L"a.txt");
    EXPECT_EQ(named.Id(), L"7");
    EXPECT_EQ(named.ContentType(), L"text/plain");

    // The first object has a name but no content; the second has content of a kind that is neither
    // a string nor null.
    const std::pair<const wchar_t*, const wchar_t*> failures[] = {
        {L"{\"ИмяФайла\":\"a\"}",
         L"Reading error: file is not an object or it doesn't contain \"Данные\" field"},
        {L"{\"Данные\":5}", L"Reading error: data is not serialized properly"},
    };
    for (const auto& [input, message] : failures) {
        const wchar_t* text = input;  // Clang before 16 cannot capture a structured binding
        RpcFile f;
        EXPECT_EQ(test::ThrownMessage([&] { Parse(text)->Read(f); }), message) << text;
    }
    RpcFile broken;
    try {
        Parse(L"{\"Данные\":\"@@@\"}")->Read(broken);
        ADD_FAILURE();
    } catch (const InvalidParams& e) {
        // "@@@" is outside the Base64 alphabet. The decoder's own exception has to arrive as
        // InvalidParams with this user message.
        EXPECT_EQ(e.ErrorUserMessage(), L"Base64 decoding error");
    }
    std::ostringstream bytes;
    // Reads a bare string into a stream, without a file object around it. The padding sign
    // shortens the last group, so four characters give two bytes.
    Parse(L"\"YWI=\"")->Read(bytes);
    EXPECT_EQ(bytes.str(), "ab");
}

TEST(JsonObjectReaderTest, ProtocolVersion) {
    // The argument is what the caller passes to the parse, and the version is what the reader
    // reports afterwards.
    struct Case {
        const wchar_t* text;
        int argument;
        int version;
    };
    // An integer member beats the argument, even when negative, and so does a string that starts
    // with a number. 2.5, 4.0, true and null do not count as a version: the argument then applies,
    // or 1 if it is 0.
    const Case cases[] = {
        {L"{}", 0, 1},
        {L"{}", 5, 5},
        {L"[1]", 5, 5},
        {L"{\"protocol\":3}", 5, 3},
        {L"{\"protocol\":-1}", 5, -1},
        {L"{\"protocol\":\"7\"}", 0, 7},
        {L"{\"protocol\":\" 7x\"}", 5, 7},
        {L"{\"protocol\":2.5}", 0, 1},
        {L"{\"protocol\":4.0}", 6, 6},
        {L"{\"protocol\":true}", 6, 6},
        {L"{\"protocol\":null}", 6, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.text, c.argument)->ProtocolVersion(), c.version) << c.text;
    // Three ways for a string to be refused: no digits at all, a negative number, and one too
    // large for a long.
    for (const wchar_t* bad : {L"{\"protocol\":\"x\"}", L"{\"protocol\":\"-1\"}",
                               L"{\"protocol\":\"99999999999999999999\"}"}) {
        EXPECT_EQ(test::ThrownMessage([&] { Parse(bad); }), L"Invalid procotol argument type!")
            << bad;
    }
}

}  // namespace
}  // namespace ovra::rpc
