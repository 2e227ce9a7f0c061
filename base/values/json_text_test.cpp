/*
 * Checks the JSON text that AnyValue, HashTable and MixedArray write and read back, as wide text,
 * as bytes in several code pages and through streams. The write tests compare exact text,
 * indentation, number forms and escapes, and feed much of that text to the reader again. The read
 * tests go mostly through a recording callback, so that one call shows the end position, the
 * number of reports and the last message, while the target shows whether a failure left it
 * untouched. Expected messages come from three helpers, one for each reader's wording. The last
 * tests build deeply nested input to pin the depth at which reading refuses to go on.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/text/destringify.h"
#include "base/text/encoding.h"
#include "base/text/format.h"
#include "base/values/any_value.h"
#include "base/values/values_test_support.h"

namespace ovra {
namespace {

// Collects what ToStringWithIndent appends to an empty string. With indent 2 and level 1 the
// closing bracket stands after 2 spaces and the elements after 4; indent 0 gives the compact form
// without line breaks.
std::wstring Indented(const AnyValue& value, unsigned long indent, unsigned long level = 0) {
    std::wstring text;
    value.ToStringWithIndent(StlContainerAllocator<std::wstring>(text), indent, level);
    return text;
}

// The byte counterpart of Indented, starting at level 0. The default indent of 0 gives the compact
// layout, which the code page tests rely on when they spell out exact bytes.
std::string Bytes(const AnyValue& value, Encoding::Type encoding, unsigned long indent = 0) {
    std::string bytes;
    value.ToHumanReadableString(StlContainerAllocator<std::string>(bytes), encoding, indent);
    return bytes;
}

// What one read reports through a recording callback.
struct ReadResult {
    // Index of the last character the reader consumed, 3 for "true", or the target's NPOS after a
    // failure. It has no initial value: ReadRecording sets it once ReadFrom returns.
    unsigned long last;
    int calls = 0;
    std::wstring message;
};

// Passing a callback makes ordinary format errors arrive as a message, where a read without one
// throws. The lambda writes into the local result by reference, so it must not outlive this call.
// A later message replaces an earlier one, which is why the calls are counted too.
template <class T>
ReadResult ReadRecording(T& target, const std::wstring& text, unsigned long pos = 0) {
    ReadResult result;
    result.last = target.ReadFrom(text, pos, [&](const std::wstring& message) {
        ++result.calls;
        result.message = message;
    });
    return result;
}

// The expected message of the value reader. This helper and the next two differ only in their
// wording, so a comparison also proves which reader made the report. The text is the whole input
// and the position counts from its start.
std::wstring ValueError(const std::wstring& text, unsigned long pos, const wchar_t* message) {
    return Format(L"Строка \"%1%\" в позиции %2% не соответствует JSON-формату:\n%3%", text, pos,
                  message);
}
std::wstring ObjectError(const std::wstring& text, unsigned long pos, const wchar_t* message) {
    return Format(L"Строка \"%1%\" в позиции %2% не соответствует формату JSON-объекта:\n%3%", text,
                  pos, message);
}
std::wstring ArrayError(const std::wstring& text, unsigned long pos, const wchar_t* message) {
    return Format(L"Строка \"%1%\" в позиции %2% не соответствует формату JSON-массива:\n%3%", text,
                  pos, message);
}

// The keys go in as "b", then "a", while the expected texts have "a" first: the output order comes
// from the keys and not from the insertions.
AnyValue SampleObject() {
    HashTable table;
    table.Emplace(L"b", 1L);
    table.Emplace(L"a", MixedArray(true, nullptr));
    return AnyValue(table);
}

// ---------------------------------------------------------------------------------------
// Writing.

TEST(JsonTextWriteTest, CompactAndIndentedLayout) {
    const AnyValue value = SampleObject();
    EXPECT_EQ(value.ToString(), L"{\"a\":[true,null],\"b\":1}");
    std::wstring human;
    // The writer returns a view of the text it wrote, compared below with the target string; that
    // string must stay alive and unchanged while the view is in use.
    const StringView view =
        value.ToHumanReadableString(StlContainerAllocator<std::wstring>(human), 2);
    EXPECT_EQ(human,
              L"{\n"
              L"  \"a\":[\n"
              L"    true,\n"
              L"    null\n"
              L"  ],\n"
              L"  \"b\":1\n"
              L"}");
    EXPECT_EQ(view, StringView(human));
    // A starting level indents the closing bracket and every element one level further.
    EXPECT_EQ(Indented(AnyValue(MixedArray(1L)), 2, 1), L"[\n    1\n  ]");
    // An indented empty container still gets both line breaks, one after the opening bracket and
    // one before the closing bracket, with an empty line between them. The compact form has no
    // such gap.
    EXPECT_EQ(Indented(AnyValue(MixedArray()), 2), L"[\n\n]");
    EXPECT_EQ(Indented(AnyValue(HashTable()), 3, 1), L"{\n\n   }");
    EXPECT_EQ(AnyValue(MixedArray()).ToString(), L"[]");
    EXPECT_EQ(AnyValue(HashTable()).ToString(), L"{}");
    EXPECT_EQ(Indented(AnyValue(L"x"), 4), L"\"x\"");
}

TEST(JsonTextWriteTest, WriterAppendsAfterExistingText) {
    std::wstring text = L"prefix:";
    StlContainerAllocator<std::wstring> out(text);
    // The view covers only what this call added, "5", although the target string now holds
    // "prefix:5".
    const StringView written = AnyValue(5L).ToString(out);
    EXPECT_EQ(written, StringView(L"5"));
    EXPECT_EQ(text, L"prefix:5");
    EXPECT_EQ(Format(L"v=%1%", SampleObject()), L"v={\"a\":[true,null],\"b\":1}");
    EXPECT_EQ(Format(L"%1%", HashTable()), L"{}");
}

// A whole double keeps ".0" so that it reads back as a Float: "3.0" gives a Float where "3" gives
// an Int. The lowest long is spelled as a subtraction because 9223372036854775808 without its sign
// does not fit in a long.
TEST(JsonTextWriteTest, Numbers) {
    const struct {
        AnyValue value;
        const wchar_t* text;
    } cases[] = {
        {AnyValue(3L), L"3"},
        {AnyValue(-9223372036854775807L - 1), L"-9223372036854775808"},
        {AnyValue(3.0), L"3.0"},
        {AnyValue(0.1), L"0.1"},
        {AnyValue(-0.0), L"-0.0"},
        {AnyValue(0.5), L"0.5"},
        {AnyValue(123456789012345.0), L"123456789012345.0"},
        {AnyValue(1e15), L"1e+15"},
        {AnyValue(1e-7), L"1e-07"},
        {AnyValue(1.0 / 3), L"0.3333333333333333"},
        // JSON has no such numbers: null keeps the text readable.
        {AnyValue(std::numeric_limits<double>::infinity()), L"null"},
        {AnyValue(-std::numeric_limits<double>::infinity()), L"null"},
        {AnyValue(std::nan("")), L"null"},
        {AnyValue(-std::nan("")), L"null"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.ToString(), c.text);
    // Whatever is written reads back, in every layout and code page.
    for (const double special : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        // FromString without a callback throws on a format error, so the absence of an exception
        // proves that the text was accepted. The value itself is not compared, since a null comes
        // back in place of the number.
        AnyValue written(special);
        for (const unsigned long indent : {0ul, 2ul}) {
            AnyValue back;
            EXPECT_NO_THROW(back.FromString(Indented(written, indent)));
            EXPECT_NO_THROW(
                back.FromString(Bytes(written, Encoding::UTF8, indent), Encoding::UTF8));
        }
    }
    // The other side of the same rule: the reader refuses the words a C library might print for
    // these numbers, so a writer that let them through would produce unreadable text.
    AnyValue read;
    EXPECT_EQ(ReadRecording(read, L"inf").calls, 1);
    EXPECT_EQ(ReadRecording(read, L"-inf").calls, 1);
    EXPECT_EQ(ReadRecording(read, L"nan").calls, 1);
}

// The bits of a double: -0.0 differs from 0.0.
uint64_t Bits(double value) {
    uint64_t bits = 0;
    // Copying the bytes is the well-defined way to look at a double's bits; reading it through a
    // pointer to another type would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The floating-point number that the text reads back as (the wide reader); NaN when it
// reads back as something else.
double ReadBack(const std::wstring& text) {
    AnyValue back;
    back.FromString(text);
    // The numbers the callers compare are finite, so the bits of NaN match none of them. A whole
    // double that lost its ".0" would come back as an Int and fail the comparison in this way.
    return back.GetType() == AnyValue::Float ? back.FloatRef() : std::nan("");
}

// Each double is written as the fewest digits that read back as the same double, by the wide
// and the byte writers alike, whatever the locale; numbers that 15 digits carry keep the
// short form "%.15g" gives them.
TEST(JsonTextWriteTest, DoublesReadBackAsTheSameNumber) {
    // "%.15g" turns 0.1 + 0.2 into 0.3, which is another double, so 17 digits are needed. The
    // layout follows the decimal exponent: 1e14 is still written out and gets ".0", while 1e15
    // takes the exponent form. At the small end 0.0001 is written out and 1e-5 becomes "1e-05".
    const struct {
        double value;
        const wchar_t* text;
    } cases[] = {
        // 15 digits would read back as another number.
        {0.1 + 0.2, L"0.30000000000000004"},
        {1734614400.123456, L"1734614400.123456"},
        {123456789.12345679, L"123456789.12345679"},
        {2.0 / 3, L"0.6666666666666666"},
        {-1.0 / 3 * 1e-10, L"-3.3333333333333335e-11"},
        {9007199254740994.0, L"9.007199254740994e+15"},
        {std::numeric_limits<double>::max(), L"1.7976931348623157e+308"},
        {std::numeric_limits<double>::min(), L"2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), L"5e-324"},
        // What 15 digits carry stays as short as "%.15g" makes it.
        {0.1, L"0.1"},
        {1.5, L"1.5"},
        {-2.5, L"-2.5"},
        {100.0, L"100.0"},
        {0.0, L"0.0"},
        {-0.0, L"-0.0"},
        {1e300, L"1e+300"},
        {-1e-300, L"-1e-300"},
        {1e14, L"100000000000000.0"},
        {123456789012345.0, L"123456789012345.0"},
        {1e15, L"1e+15"},
        {1e16, L"1e+16"},
        {0.0001, L"0.0001"},
        {-1e-5, L"-1e-05"},
        {1734614400.5, L"1734614400.5"},
    };
    // Some locales make the C library's decimal point a comma, which would spoil both the text and
    // its reading. Running all the cases under each locale catches a number routine that depends
    // on that setting.
    values_test::InEveryLocale([&](const char* locale) {
        for (const auto& c : cases) {
            const AnyValue value(c.value);
            EXPECT_EQ(value.ToString(), c.text) << locale;
            // The expected texts hold only ASCII characters, so narrowing them one character at a
            // time gives their UTF-8 bytes.
            const std::wstring text = c.text;
            EXPECT_EQ(Bytes(value, Encoding::UTF8), std::string(text.begin(), text.end()))
                << locale;
            // Equality of doubles would accept 0.0 for -0.0; comparing the bits does not.
            EXPECT_EQ(Bits(ReadBack(value.ToString())), Bits(c.value)) << c.text << " " << locale;
        }
    });
}

// The significant digits of a number's text, without leading and trailing zeros.
std::string SignificantDigits(const std::string& text) {
    // Reduces different layouts of one number to the same digits: "100.0", "1e+02" and "0.0001"
    // all give "1", and "1.05" gives "105". Sign and exponent are lost, so this compares digits
    // only and cannot replace the check that the text reads back. Zero gives an empty string.
    std::string digits;
    for (const char c : text) {
        // Digits after the 'e' belong to the exponent and must not be counted.
        if (c == 'e') break;
        // A zero is skipped only until the first other digit has been stored, so that zeros inside
        // the number stay.
        if (c >= '0' && c <= '9' && (c != '0' || !digits.empty())) digits.push_back(c);
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits;
}

// Over doubles of every magnitude and of many digits: each text reads back as the same
// double with the digits std::to_chars finds shortest, and a number whose "%.15g" form read
// back has that form still (a subnormal one may need fewer digits still: 1e-320, not
// 9.99988867182683e-321).
TEST(JsonTextWriteTest, EveryDoubleReadsBackAndFifteenDigitFormsStay) {
    std::vector<double> values;
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(111);
    // Random bit patterns spread over the exponents, and so over all magnitudes, where a uniform
    // range would give mostly large numbers. Patterns that mean infinity or NaN are dropped, and
    // the loop runs on until 20000 finite ones are collected.
    while (values.size() < 20000) {
        const uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) values.push_back(value);
    }
    // Three families of decimal numbers. The last has ten digits before the point and up to six
    // after it, which makes 16, one more than 15 digits can carry.
    for (long i = -10000; i < 10000; ++i) {
        values.push_back(static_cast<double>(i) / 1000);
        values.push_back(static_cast<double>(i) * 1.25 + 0.001);
        values.push_back(1734614400.0 + static_cast<double>(i) / 1e6);
    }
    // Powers of ten over the whole range of a double: the lowest ones are subnormal, and 1e308 is
    // the largest that is still finite.
    for (int e = -320; e <= 308; ++e) values.push_back(std::pow(10.0, e));
    // Few decimals, and whole numbers about 2^50 and 2^53.
    std::uniform_real_distribution<double> range(-2e7, 2e7);
    // The scale runs from 1 to 1e9, which keeps none to nine decimals. With i = 3 the scale is
    // 1000, and 12.34567 becomes round(12345.67) / 1000 = 12.346.
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(10.0, i % 10);
        values.push_back(std::round(range(random) * scale) / scale);
    }
    // Both centres have 16 digits, so their neighbours reach the place where 15 digits stop being
    // enough. Above 2^53 doubles lie 2 apart: 9007199254740992 + 1 rounds back to
    // 9007199254740992, so some numbers occur twice, which does no harm.
    for (double whole : {1125899906842624.0, 9007199254740992.0}) {
        for (int i = -300; i < 300; ++i) values.push_back(whole + i);
    }
    // The loop asserts instead of expecting, so the first bad number ends the test and its text is
    // not buried under thousands of others.
    for (const double value : values) {
        const std::wstring text = AnyValue(value).ToString();
        ASSERT_EQ(Bits(ReadBack(text)), Bits(value)) << text;
        // The longest shortest form in scientific notation takes 24 characters, as in
        // "-1.7976931348623157e+308", so the limit of 32 passed below suffices and the results
        // need no error check.
        char shortest[40];
        char* shortest_end =
            std::to_chars(shortest, shortest + 32, value, std::chars_format::scientific).ptr;
        // Only the digits are compared, because std::to_chars is asked for scientific notation
        // while the writer may spell the same number without an exponent.
        ASSERT_EQ(SignificantDigits(std::string(text.begin(), text.end())),
                  SignificantDigits(std::string(shortest, shortest_end)))
            << text;
        char fifteen[40];
        // The general format with precision 15 is "%.15g" without the influence of the locale. The
        // limit of 32 in an array of 40 leaves room for the ".0" that may be added below.
        char* end = std::to_chars(fifteen, fifteen + 32, value, std::chars_format::general, 15).ptr;
        double back = 0;
        // Rounding to 15 digits can push a number near the largest double out of range.
        // std::from_chars then leaves its target alone, so back stays 0 and the comparison below
        // skips the number.
        std::from_chars(fifteen, end, back);
        // Fifteen digits do not identify this number, so no short form has to be kept and the
        // checks above are all that applies to it.
        if (back != value) continue;
        if (std::fpclassify(value) == FP_SUBNORMAL) {
            // Here the text may be shorter than the 15-digit form but not longer: "1e-320" has 6
            // characters against 21.
            ASSERT_LE(text.size(), static_cast<std::size_t>(end - fifteen)) << text;
            continue;
        }
        double integral = 0;
        // The general format prints a whole number below 1e15 without a point, "100" for 100.0,
        // and the writer adds ".0" to it. From 1e15 on the form has an exponent, "1e+15", and
        // nothing is added.
        if (std::modf(value, &integral) == 0 && std::fabs(value) < 1e15) {
            *end++ = '.';
            *end++ = '0';
        }
        ASSERT_EQ(text, std::wstring(fifteen, end)) << text;
    }
}

TEST(JsonTextWriteTest, TextEscapes) {
    EXPECT_EQ(AnyValue(L"q\"b\\t\t\x01/Ж\n\r\b\f\x1f").ToString(),
              L"\"q\\\"b\\\\t\\t\\u0001/Ж\\n\\r\\b\\f\\u001F\"");
    // Keys are escaped like text values; a bare quote inside one would end the key early when the
    // text is read.
    HashTable names;
    names.Emplace(L"a\"b", nullptr);
    EXPECT_EQ(names.ToString(), L"{\"a\\\"b\":null}");
}

TEST(JsonTextWriteTest, CodePages) {
    const AnyValue zhe(L"Ж");
    const AnyValue mixed(L"Ж\u4E2D");
    // A character the code page lacks is written as an escape instead of failing: ASCII has no Ж,
    // while Windows-1251 holds it as the byte C6 and lacks only U+4E2D.
    EXPECT_EQ(Bytes(zhe, Encoding::ASCII), "\"\\u0416\"");
    EXPECT_EQ(Bytes(zhe, Encoding::Windows1251), "\"\xC6\"");
    EXPECT_EQ(Bytes(mixed, Encoding::Windows1251), "\"\xC6\\u4E2D\"");
    EXPECT_EQ(Bytes(mixed, Encoding::UTF8), "\"\xD0\x96\xE4\xB8\xAD\"");
    // The expected bytes are UTF-8, so this line holds where the file system's encoding is UTF-8.
    EXPECT_EQ(Bytes(mixed, Encoding::FileSystem), "\"\xD0\x96\xE4\xB8\xAD\"");
    // A character above U+FFFF that the code page lacks becomes the escapes of its
    // surrogate pair, which read back as the character.
    const AnyValue smile(L"\U0001F600");
    // The pair follows from the code point: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits,
    // 0x3D, give D83D and whose lower ten bits, 0x200, give DE00.
    const std::string cp1251 = Bytes(smile, Encoding::Windows1251);
    EXPECT_EQ(cp1251, "\"\\uD83D\\uDE00\"");
    AnyValue back;
    back.FromString(cp1251, Encoding::Windows1251);
    EXPECT_EQ(back, smile);
    // Tokens are two bytes each in UTF-16.
    EXPECT_EQ(Bytes(AnyValue(MixedArray(1L, L"Ж")), Encoding::UTF16LE), std::string("[\0"
                                                                                    "1\0"
                                                                                    ",\0"
                                                                                    "\"\0"
                                                                                    "\x16\x04"
                                                                                    "\"\0"
                                                                                    "]\0",
                                                                                    14));
    // Six characters of two bytes make 12. The length must be passed because the literal starts
    // with a zero byte, at which construction from the pointer alone would stop.
    EXPECT_EQ(Bytes(AnyValue(MixedArray(true)), Encoding::UTF16BE),
              std::string("\0[\0t\0r\0u\0e\0]", 12));
    // Every code page lays out the same text as the wide writer.
    const AnyValue sample = SampleObject();
    // The sample's text is pure ASCII and these code pages keep ASCII as single bytes, so widening
    // byte by byte restores the wide text. UTF-16 could not join this list.
    for (Encoding::Type e : {Encoding::Windows1251, Encoding::CP866, Encoding::UTF8,
                             Encoding::ASCII, Encoding::KOI8R}) {
        const std::string bytes = Bytes(sample, e, 2);
        EXPECT_EQ(std::wstring(bytes.begin(), bytes.end()), Indented(sample, 2)) << e;
    }
}

TEST(JsonTextWriteTest, Utf8Texts) {
    const struct {
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {L"q\"\\\x01/a", "\"q\\\"\\\\\\u0001/a\""},
        {L"Ж\u4E2D\U0001F600", "\"\xD0\x96\xE4\xB8\xAD\xF0\x9F\x98\x80\""},
        {L"a\uFEFFb", "\"ab\""},  // the encoder drops U+FEFF
        // A lone surrogate has no UTF-8 form: it is written as its escape.
        {L"a" + std::wstring(1, static_cast<wchar_t>(0xD800)) + L"Ж\t", "\"a\\uD800\xD0\x96\\t\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bytes(AnyValue(c.text), Encoding::UTF8), c.bytes) << c.bytes;
        // The same text serves as a key too, and must come out with the same bytes as it does as a
        // value.
        HashTable named;
        named.Emplace(c.text, 1L);
        EXPECT_EQ(Bytes(AnyValue(named), Encoding::UTF8), "{" + c.bytes + ":1}") << c.bytes;
    }
}

// The writers gather their text in buffers and blocks and make numbers in place: at every
// length, and after text already in the target, the bytes are the wide text encoded, and the
// wide text reads back as the value.
TEST(JsonTextWriteTest, BytesAreTheWideTextEncodedAtEveryLength) {
    // The whole numbers include both ends of the 64-bit range and both sides of 2^32, where number
    // writing that works in parts could go wrong. The initializers need a 64-bit long.
    const AnyValue numbers[] = {
        AnyValue(0L),
        AnyValue(-9223372036854775807L - 1),
        AnyValue(9223372036854775807L),
        AnyValue(-42L),
        AnyValue(4294967295L),
        AnyValue(4294967296L),
        AnyValue(-0.0),
        AnyValue(3.0),
        AnyValue(1e-7),
        AnyValue(1.0 / 3),
        AnyValue(-123456789012345.0),
        AnyValue(1e300),
        AnyValue(std::nan("")),
        AnyValue(-std::numeric_limits<double>::infinity()),
    };
    // The array is not cleared between rounds: each one adds 14 numbers, a text and an object, so
    // the output grows and its pieces fall at ever different places in the writer's buffers.
    MixedArray items;
    for (int round = 0; round < 40; ++round) {
        for (const AnyValue& number : numbers) items.Append(number);
        // The text is 7 letters longer each round, from 4 characters in round 0 to 39 * 7 + 4 =
        // 277 in round 39, and ends in characters that need escapes.
        items.Append(
            AnyValue(std::wstring(static_cast<std::size_t>(round) * 7, L'ж') + L"q\"\\\x01"));
        HashTable named;
        named.Emplace(L"ключ " + std::to_wstring(round), round % 2 == 0);
        items.Append(AnyValue(named));
        const AnyValue value(items);
        AnyValue back;
        back.FromString(value.ToString());
        // The texts are compared and not the values: NaN and infinity were written as null, so the
        // value read back differs from the original while its text is the same.
        ASSERT_EQ(back.ToString(), value.ToString()) << round;
        for (const unsigned long indent : {0ul, 3ul}) {
            const std::wstring wide = Indented(value, indent);
            for (const Encoding::Type e :
                 {Encoding::UTF8, Encoding::UTF16LE, Encoding::Windows1251}) {
                // Encoding the finished wide text gives the expected bytes. This works only while
                // the code page has all the characters used here: for one that Windows-1251 lacks,
                // the writer would produce an escape and this direct encoding would not. Both
                // strings start with "prefix", which the writers must leave in place.
                std::string encoded = "prefix";
                EncodeString(StlContainerAllocator<std::string>(encoded), wide.data(), wide.size(),
                             e, ExceptionThrowPolicy());
                std::string bytes = "prefix";
                value.ToStringWithIndent(StlContainerAllocator<std::string>(bytes), e, indent, 0);
                ASSERT_EQ(bytes, encoded) << round << " " << indent << " " << e;
            }
        }
    }
}

TEST(JsonTextWriteTest, ValueWithoutKind) {
    MixedArray array(1L, 2L);
    // The failed assignment throws, but element 1 has already lost its old value and is left with
    // the kind -1. That is how the test gets a value no writer can handle, so this line must come
    // before the copy below.
    EXPECT_THROW(array[1] = static_cast<const wchar_t*>(nullptr), std::logic_error);
    const AnyValue value(array);
    std::wstring text;
    // A try block is used because the message and the code are checked as well as the type. FAIL
    // catches a writer that returns normally.
    try {
        value.ToString(StlContainerAllocator<std::wstring>(text));
        FAIL();
    } catch (const AnyValueWrongTypeException& e) {
        EXPECT_EQ(e.ErrorMessage(),
                  L"Тип значения AnyValue равен -1 - КРИТИЧЕСКАЯ ОШИБКА! Непредусмотренное "
                  L"значение типа AnyValue!");
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    EXPECT_EQ(text, L"[1,");  // what was written before stays
    std::string bytes;
    // The byte writer must refuse such a value in the same way and not write something in its
    // place.
    EXPECT_THROW(value.ToString(StlContainerAllocator<std::string>(bytes), Encoding::UTF8),
                 AnyValueWrongTypeException);
}

// ---------------------------------------------------------------------------------------
// Reading.

TEST(JsonTextReadTest, Scalars) {
    // The end position counts leading white space and the closing quote: " True" ends at 4, and
    // the long escaped text of 30 characters at 29. A point or an exponent makes a number a Float,
    // so "1e2" is 100.0 while "007" is the Int 7. An unknown escape such as \q keeps its
    // backslash.
    const struct {
        const wchar_t* text;
        AnyValue value;
        AnyValue::ValueType kind;
        unsigned long last;
    } cases[] = {
        {L"true", AnyValue(true), AnyValue::Bool, 3},
        {L"TRUE", AnyValue(true), AnyValue::Bool, 3},
        {L" True", AnyValue(true), AnyValue::Bool, 4},
        {L"fAlSe", AnyValue(false), AnyValue::Bool, 4},
        {L"NULL", AnyValue(), AnyValue::Null, 3},
        {L"+5", AnyValue(5L), AnyValue::Int, 1},
        {L"007", AnyValue(7L), AnyValue::Int, 2},
        {L"-9223372036854775808", AnyValue(-9223372036854775807L - 1), AnyValue::Int, 19},
        {L"1e2", AnyValue(100.0), AnyValue::Float, 2},
        {L"2.5", AnyValue(2.5), AnyValue::Float, 2},
        {L"-0.0", AnyValue(-0.0), AnyValue::Float, 3},
        {L"\"a\\/b\\a\\v\\u0416\\uD83D\\uDE00\\q\"", AnyValue(L"a/b\a\vЖ\U0001F600\\q"),
         AnyValue::Text, 29},
        {L"\"\"", AnyValue(L""), AnyValue::Text, 1},
        {L"\"a\\\"b\\x\\\\\\u00e9\"", AnyValue(L"a\"b\\x\\é"), AnyValue::Text, 15},
        {L".5", AnyValue(0.5), AnyValue::Float, 1},
        {L"+1.5e+2", AnyValue(150.0), AnyValue::Float, 6},
        {L"0.1", AnyValue(0.1), AnyValue::Float, 2},
        {L"1e-400", AnyValue(0.0), AnyValue::Float, 5},  // underflow gives zero
        {L"4.9406564584124654e-324", AnyValue(std::numeric_limits<double>::denorm_min()),
         AnyValue::Float, 22},
        // The reader stops after the first value.
        {L"12abc", AnyValue(12L), AnyValue::Int, 1},
        {L"true false", AnyValue(true), AnyValue::Bool, 3},
    };
    for (const auto& c : cases) {
        // Starting from another value shows that a successful read replaces what was there.
        AnyValue value(L"before");
        const ReadResult r = ReadRecording(value, c.text);
        EXPECT_EQ(r.calls, 0) << c.text << r.message;
        EXPECT_EQ(r.last, c.last) << c.text;
        // The kind is checked on its own, so that a whole Float such as the 100.0 of "1e2" cannot
        // pass for an Int.
        EXPECT_EQ(value.GetType(), c.kind) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_EQ(DeStringify<AnyValue>::FromString(L"12abc"), AnyValue(12L));

    // A number longer than any usual one is read all the same.
    const std::wstring longNumber = L"1" + std::wstring(70, L'0') + L".0";
    // The number has 1 + 70 + 2 = 73 characters, so the last one consumed has index 72.
    AnyValue value;
    EXPECT_EQ(value.FromString(longNumber), longNumber.size() - 1);
    EXPECT_EQ(value, AnyValue(1e70));
}

// The position is where the value was expected, and the last character when the text ends first:
// "[1,]" reports 3, the bracket, but "[1," reports 2. A point or an exponent also decides between
// the two number messages. One past the largest long is an error and does not turn into a Float,
// and 1e999 fails although the tiny 1e-400 reads as zero.
TEST(JsonTextReadTest, ValueErrors) {
    const struct {
        std::wstring text;
        unsigned long pos;
        const wchar_t* message;
    } cases[] = {
        {L"", 0, L"Передана пустая строка"},
        {L"   ", 2, L"Передана пустая строка"},
        {L"tru", 0, L"Ожидался true-литерал"},
        {L" nul", 1, L"Ожидался null-литерал"},
        {L"fals", 0, L"Ожидался false-литерал"},
        {L"\"abc", 0, L"Для строкового значения не найдена закрывающая кавычка"},
        {L"\"abc\\\"", 0, L"Для строкового значения не найдена закрывающая кавычка"},
        {L"x", 0, L"Ожидался числовой литерал"},
        {L"]", 0, L"Ожидался числовой литерал"},
        {L"9223372036854775808", 0, L"Не удалось разобрать значение целочисленного литерала"},
        {L"-", 0, L"Не удалось разобрать значение целочисленного литерала"},
        {L"1.2.3", 0, L"Не удалось разобрать значение вещественного литерала"},
        {L"1e", 0, L"Не удалось разобрать значение вещественного литерала"},
        {L"1e+", 0, L"Не удалось разобрать значение вещественного литерала"},
        {L".", 0, L"Не удалось разобрать значение вещественного литерала"},
        {L"1e999", 0, L"Не удалось разобрать значение вещественного литерала"},
        {L"-1e999", 0, L"Не удалось разобрать значение вещественного литерала"},
        {L"+-1.5", 0, L"Не удалось разобрать значение вещественного литерала"},
        {L"+", 0, L"Не удалось разобрать значение целочисленного литерала"},
        {L"+-1", 0, L"Не удалось разобрать значение целочисленного литерала"},
        {L"--1", 0, L"Не удалось разобрать значение целочисленного литерала"},
        {L"1-2", 0, L"Не удалось разобрать значение целочисленного литерала"},
        // A malformed escape in a string that never closes: the missing quote is reported.
        {L"\"\\u12", 0, L"Для строкового значения не найдена закрывающая кавычка"},
        {L"[1,]", 3, L"Ожидался числовой литерал"},
        {L"[,1]", 1, L"Ожидался числовой литерал"},
        {L"[1,", 2, L"Передана пустая строка"},
        {L"{\"a\":}", 5, L"Ожидался числовой литерал"},
    };
    for (const auto& c : cases) {
        AnyValue value(L"kept");
        const ReadResult r = ReadRecording(value, c.text);
        EXPECT_EQ(r.last, AnyValue::NPOS) << c.text;
        // Exactly one report is due even for nested input: in "[1,]" the value reader complains,
        // and the array reader around it passes the failure on without a message of its own.
        EXPECT_EQ(r.calls, 1) << c.text;
        EXPECT_EQ(r.message, ValueError(c.text, c.pos, c.message)) << c.text;
        EXPECT_EQ(value, AnyValue(L"kept")) << c.text;
    }
}

TEST(JsonTextReadTest, ContainerErrors) {
    const std::wstring opening_quote =
        L"Ошибка функции разбора строки, ожидалась открывающая кавычка ключа ассоциативного "
        L"массива";
    // Where a character is wrong, its index is reported, such as 7 for the second key's quote in
    // the case without a comma. Where the text just ends, it is the index of the last character. A
    // key without a closing quote is reported at its opening quote.
    const struct {
        std::wstring text;
        std::wstring expected;
    } object_cases[] = {
        {L"[]", ObjectError(L"[]", 0, L"Нет открывающей скобки {")},
        {L"  ", ObjectError(L"  ", 1, L"Нет открывающей скобки {")},
        {L"{\"a\":1", ObjectError(L"{\"a\":1", 5, L"Не найдена закрывающая скобка '}'")},
        {L"{\"a\":1 \"b\":2}",
         ObjectError(L"{\"a\":1 \"b\":2}", 7,
                     L"Ожидается разделитель между элементами в виде запятой ','")},
        {L"{\"a\":1,}", ObjectError(L"{\"a\":1,}", 7, opening_quote.c_str())},
        {L"{\"a\":1, ", ObjectError(L"{\"a\":1, ", 7, opening_quote.c_str())},
        {L"{a:1}", ObjectError(L"{a:1}", 1, opening_quote.c_str())},
        {L"{\"a:1}",
         ObjectError(L"{\"a:1}", 1,
                     L"Ошибка функции разбора строки, ожидалась закрывающая кавычка ключа "
                     L"ассоциативного массива")},
        {L"{\"a\" 1}",
         ObjectError(L"{\"a\" 1}", 5, L"Ожидается разделитель между ключом и значением ':'")},
        {L"{\"a\"",
         ObjectError(L"{\"a\"", 3, L"Ожидается разделитель между ключом и значением ':'")},
        // An error in a member value is reported by the value reader, in its own frame.
        {L"{\"a\":tru}", ValueError(L"{\"a\":tru}", 5, L"Ожидался true-литерал")},
    };
    for (const auto& c : object_cases) {
        // The expression with HashKey makes one entry, "old" with the value 1. It must survive
        // each failed read, including those that had already read a member.
        HashTable table(HashKey(L"old") = 1L);
        const ReadResult r = ReadRecording(table, c.text);
        EXPECT_EQ(r.last, HashTable::NPOS) << c.text;
        EXPECT_EQ(r.calls, 1) << c.text;
        EXPECT_EQ(r.message, c.expected) << c.text;
        EXPECT_EQ(table, HashTable(HashKey(L"old") = 1L)) << c.text;
    }
    // Likewise for arrays: "[1" ends too early and reports its last character, 1, while "[1 2]"
    // reports 3, the place of the 2 that stands where a comma was due.
    const struct {
        std::wstring text;
        unsigned long pos;
        const wchar_t* message;
    } array_cases[] = {
        {L"{}", 0, L"Отсутствует открывающий символ '['"},
        {L"[1", 1,
         L"Не удалось прочитать следующее значение массива из строки. Отсутствует закрывающий "
         L"символ ']'"},
        {L"[1 2]", 3,
         L"Не удалось прочитать разделитель между значениями массива из строки. Отсутствует "
         L"символ ','"},
    };
    for (const auto& c : array_cases) {
        MixedArray array(L"old");
        const ReadResult r = ReadRecording(array, c.text);
        EXPECT_EQ(r.calls, 1) << c.text;
        EXPECT_EQ(r.message, ArrayError(c.text, c.pos, c.message)) << c.text;
        EXPECT_EQ(array, MixedArray(L"old")) << c.text;
    }
}

TEST(JsonTextReadTest, PositionsCountFromTheStartOfTheWholeText) {
    AnyValue value;
    // Reading starts at the bracket with index 3, yet the message quotes the whole text and gives
    // 6, the index of the closing bracket, not 3 counted from the start of the read.
    const ReadResult r = ReadRecording(value, L"xx [1,]", 3);
    EXPECT_EQ(r.message, ValueError(L"xx [1,]", 6, L"Ожидался числовой литерал"));
    const ReadResult ok = ReadRecording(value, L"xx [1, 2] yy", 3);
    EXPECT_EQ(ok.last, 8u);
    EXPECT_EQ(value, AnyValue(MixedArray(1L, 2L)));
    // A start beyond the end is treated as empty input, and the reported position is drawn back to
    // the last character, 1.
    EXPECT_EQ(ReadRecording(value, L"xx", 7).message,
              ValueError(L"xx", 1, L"Передана пустая строка"));
}

TEST(JsonTextReadTest, ContainersAreReplacedWholeOnSuccessOnly) {
    HashTable table(HashKey(L"old") = 1L);
    // This second handle shares the table's storage until the read. Filling the storage in place
    // would change it as well, so the reader has to build new contents and swap them in at the
    // end.
    const HashTable shared = table;
    EXPECT_EQ(table.FromString(L" { \"b\" : [ 1 , {\"c\":null} ] , \"a\":\"x\" } "), 38u);
    EXPECT_EQ(table.ToString(), L"{\"a\":\"x\",\"b\":[1,{\"c\":null}]}");
    EXPECT_EQ(shared, HashTable(HashKey(L"old") = 1L));  // a handle that shared the storage

    HashTable duplicates;
    // With a repeated key the first value stays and the later one is dropped.
    duplicates.FromString(L"{\"a\":1,\"a\":2}");
    EXPECT_EQ(duplicates, HashTable(HashKey(L"a") = 1L));

    MixedArray array(1L);
    array.FromString(L"[\"x\",[]]");
    EXPECT_EQ(array, MixedArray(L"x", MixedArray()));
}

TEST(JsonTextReadTest, EmptyCallbackThrowsTheOutermostReadersError) {
    try {
        // The call is on a temporary, as only the exception matters. Its type belongs to the
        // object on which FromString was called.
        MixedArray().FromString(L"[1 2]");
        FAIL();
    } catch (const MixedArrayBadStringException& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_EQ(e.ErrorMessage(),
                  ArrayError(L"[1 2]", 3,
                             L"Не удалось прочитать разделитель между значениями массива из "
                             L"строки. Отсутствует символ ','"));
    }
    try {
        HashTable().FromString(L"{\"a\":[tru]}");
        FAIL();
    } catch (const HashTableBadStringException& e) {
        // The message still comes from the innermost reader: it has the value wording and position
        // 6, the first letter of "tru", although the exception is the table's.
        EXPECT_EQ(e.ErrorMessage(), ValueError(L"{\"a\":[tru]}", 6, L"Ожидался true-литерал"));
    }
    EXPECT_THROW(AnyValue().FromString(L"{\"a\":}"), AnyValueBadStringException);
    EXPECT_THROW(DeStringify<HashTable>::FromString(L"[]"), HashTableBadStringException);
    EXPECT_THROW(DeStringify<MixedArray>::FromString(L"{}"), MixedArrayBadStringException);
}

TEST(JsonTextReadTest, MalformedEscapeThrowsPastTheCallback) {
    AnyValue value(1L);
    int calls = 0;
    EXPECT_THROW(value.FromString(L"[\"\\u12\"]", [&](const std::wstring&) { ++calls; }),
                 Exception);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(value, AnyValue(1L));
}

TEST(JsonTextReadTest, ByteForms) {
    AnyValue value;
    // In Windows-1251 one byte is one character, so the nine bytes end at index 8.
    EXPECT_EQ(value.FromString(std::string("{\"\xC6\":\"\xE6\"}"), Encoding::Windows1251), 8u);
    EXPECT_EQ(value, AnyValue(HashTable(HashKey(L"Ж") = L"ж")));
    // Six bytes, but five characters, because Ж takes two bytes in UTF-8; the result is 4 and not
    // 5.
    EXPECT_EQ(value.FromString(BinaryStringView("[\"\xD0\x96\"]"), Encoding::UTF8), 4u);
    EXPECT_EQ(value, AnyValue(MixedArray(L"Ж")));
    // The byte FF does not occur in UTF-8. Decoding fails with its own exception type, and the
    // previous value stays.
    EXPECT_THROW(value.FromString(std::string("\"\xFF\""), Encoding::UTF8), EncodeException);
    EXPECT_EQ(value, AnyValue(MixedArray(L"Ж")));
    // Positions count decoded characters.
    std::wstring message;
    // The value ends at the closing quote and the rest, " x", is ignored, so no message arrives.
    // Inside an array the same stray character is an error, as the next read shows.
    value.FromString(std::string("\"\xD0\x96\" x"), Encoding::UTF8,
                     [&](const std::wstring& m) { message = m; });
    EXPECT_TRUE(message.empty());
    MixedArray array;
    array.FromString(std::string("[\"\xD0\x96\" x]"), Encoding::UTF8,
                     [&](const std::wstring& m) { message = m; });
    EXPECT_EQ(message, ArrayError(L"[\"Ж\" x]", 5,
                                  L"Не удалось прочитать разделитель между значениями массива из "
                                  L"строки. Отсутствует символ ','"));
}

TEST(JsonTextReadTest, RoundTrips) {
    // Brings together the awkward parts: an empty key, an empty array, quotes, a control
    // character, Cyrillic text and a nested object.
    AnyValue value(
        HashTable(HashKey(L"list") = MixedArray(1L, -2.5, L"т\"\\\x01", true, nullptr, MixedArray(),
                                                HashTable(HashKey(L"") = 0.0)),
                  HashKey(L"Ключ") = 1e300));
    for (unsigned long indent : {0ul, 1ul, 4ul}) {
        AnyValue back;
        back.FromString(Indented(value, indent));
        EXPECT_EQ(back, value) << indent;
        EXPECT_EQ(back.ToString(), value.ToString());
    }
    // Even ASCII brings the Cyrillic text back, since what it lacks is written as escapes. Writing
    // and reading must use the same encoding.
    for (Encoding::Type e : {Encoding::UTF8, Encoding::UTF16LE, Encoding::UTF16BE, Encoding::ASCII,
                             Encoding::Windows1251, Encoding::KOI8R, Encoding::CP866}) {
        AnyValue back;
        back.FromString(Bytes(value, e, 2), e);
        EXPECT_EQ(back, value) << e;
    }
}

// Sibling arrays of different lengths at one depth, short and long, each read whole and
// nothing of one carried into the next; an array that fails leaves nothing behind either.
TEST(JsonTextReadTest, ArraysOfEveryLengthReadBack) {
    MixedArray expected;
    for (const long length : {3L, 0L, 1L, 200L, 2L, 64L, 63L, 5L}) {
        MixedArray items;
        // Each number tells its array and its place: element 5 of the array of 200 is 200005. An
        // item carried over from a sibling would therefore show up in the comparison.
        for (long i = 0; i < length; ++i) items.Append(AnyValue(length * 1000 + i));
        expected.Append(AnyValue(HashTable(HashKey(L"n") = items)));
    }
    const std::wstring text = AnyValue(expected).ToString();
    AnyValue back;
    EXPECT_EQ(back.FromString(text), text.size() - 1);
    EXPECT_EQ(back, AnyValue(expected));

    MixedArray array;
    EXPECT_EQ(array.FromString(L"[[7],[8,9]]"), 10u);
    // The failing element comes after a complete inner array and a started one; neither may reach
    // the target, which keeps the result of the read before.
    EXPECT_EQ(ReadRecording(array, L"[[1,2,3],[4,x]]").calls, 1);
    EXPECT_EQ(array, MixedArray(MixedArray(7L), MixedArray(8L, 9L)));
}

TEST(JsonTextReadTest, Streams) {
    const AnyValue value = SampleObject();
    std::stringstream narrow;
    // The spaces between the values are needed for the extraction below, which takes one run of
    // characters without white space at a time. The compact form of these values has none inside,
    // so each comes out whole.
    narrow << AnyValue(L"Ж") << ' ' << value << ' ' << value.ObjectRef() << ' '
           << value[L"a"].ArrayRef();
    EXPECT_EQ(narrow.str(),
              "\"\xD0\x96\" {\"a\":[true,null],\"b\":1} {\"a\":[true,null],\"b\":1} "
              "[true,null]");
    AnyValue a;
    AnyValue b;
    HashTable t;
    MixedArray m;
    narrow >> a >> b >> t >> m;
    EXPECT_EQ(a, AnyValue(L"Ж"));
    EXPECT_EQ(b, value);
    EXPECT_EQ(t, value.ObjectRef());
    EXPECT_EQ(m, value[L"a"].ArrayRef());
    // Nothing left to extract: the value stays.
    narrow >> a;
    // Reaching the end sets the stream's fail state, as for built-in types, and throws nothing;
    // text that was extracted but is malformed does throw, as the end of this test shows.
    EXPECT_TRUE(narrow.fail());
    EXPECT_EQ(a, AnyValue(L"Ж"));

    std::wstringstream wide;
    wide << value << L' ' << value.ObjectRef();
    EXPECT_EQ(wide.str(), L"{\"a\":[true,null],\"b\":1} {\"a\":[true,null],\"b\":1}");
    AnyValue wa;
    HashTable wt;
    wide >> wa >> wt;
    EXPECT_EQ(wa, value);
    EXPECT_EQ(wt, value.ObjectRef());

    // Extraction stops at white space: the value reader finds nothing after the colon.
    std::istringstream spaced("{\"a\": 1}");
    try {
        spaced >> t;
        FAIL();
    } catch (const HashTableBadStringException& e) {
        // Only the five characters before the space were extracted, so the message quotes just
        // those and points at the last of them, index 4.
        EXPECT_EQ(e.ErrorMessage(), ValueError(L"{\"a\":", 4, L"Передана пустая строка"));
    }
}

// ---------------------------------------------------------------------------------------
// Nesting limit: reading recurses once per level, so deeper input is refused.

std::wstring NestedArrays(unsigned long depth) {
    return std::wstring(depth, L'[') + std::wstring(depth, L']');
}

// Each level adds five characters before the innermost value, so the opening brace of level k,
// counted from 0, stands at 5 * k. NestedObjects(2) is {"a":{"a":1}}.
std::wstring NestedObjects(unsigned long depth) {
    std::wstring text;
    for (unsigned long i = 0; i < depth; ++i) text += L"{\"a\":";
    text += L"1";
    text += std::wstring(depth, L'}');
    return text;
}

TEST(JsonTextReadTest, NestingLimit) {
    // The number 512 is spelled out here while the rest of the test uses kMaxValueNestingDepth, so
    // a change of the constant needs a change of this text.
    const std::wstring limit_message =
        L"Превышена допустимая глубина вложенности массивов и объектов: 512";
    AnyValue value;
    // A depth exactly at the limit is still accepted, for arrays and objects and with a table as
    // the outermost reader.
    EXPECT_EQ(ReadRecording(value, NestedArrays(kMaxValueNestingDepth)).calls, 0);
    EXPECT_EQ(ReadRecording(value, NestedObjects(kMaxValueNestingDepth)).calls, 0);
    HashTable table;
    EXPECT_EQ(ReadRecording(table, NestedObjects(kMaxValueNestingDepth)).calls, 0);

    const std::wstring too_deep = NestedArrays(kMaxValueNestingDepth + 1);
    AnyValue kept(L"kept");
    ReadResult r = ReadRecording(kept, too_deep);
    EXPECT_EQ(r.last, AnyValue::NPOS);
    // The brackets have indexes from 0, so the first one beyond the limit stands at index 512.
    EXPECT_EQ(r.message, ValueError(too_deep, kMaxValueNestingDepth, limit_message.c_str()));
    EXPECT_EQ(kept, AnyValue(L"kept"));

    const std::wstring deep_objects = NestedObjects(kMaxValueNestingDepth + 1);
    r = ReadRecording(table, deep_objects);
    // The refused brace stands at 5 * 512 = 2560. The wording is the value reader's even though a
    // table is the target, because the object that goes too deep is a member value.
    EXPECT_EQ(r.message,
              ValueError(deep_objects, 5 * kMaxValueNestingDepth, limit_message.c_str()));

    // Far deeper input fails the same way instead of exhausting the stack.
    EXPECT_THROW(AnyValue().FromString(NestedArrays(100000)), AnyValueBadStringException);
    // Reading that starts at an array or a table, and not at an AnyValue, must apply the limit as
    // well.
    EXPECT_THROW(MixedArray().FromString(NestedArrays(100000)), MixedArrayBadStringException);
    EXPECT_THROW(HashTable().FromString(NestedObjects(100000)), HashTableBadStringException);
}

}  // namespace
}  // namespace ovra
