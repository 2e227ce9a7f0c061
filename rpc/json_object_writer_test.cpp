/*
 * Pins down the exact text that the JSON object writers produce, mostly by passing a lambda to
 * WriteJson and comparing the string it returns. Compile-time checks come first and settle which
 * argument types WriteElem takes at all; the tests then go from separators and escaping through
 * number forms, binary data and custom writers to buffering and output encodings. Where the text
 * alone says too little, it is read back and compared as a value or tested for validity. The last
 * two tests build writers over their own streams, because there the size of the pieces or the
 * encoded bytes matter.
 */
#include "rpc/json_object_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string_view>

#include "base/values/any_value.h"
#include "base/values/rpc_file.h"
#include "base/values/uuid.h"
#include "base/values/values_test_support.h"
#include "rpc/json_parse.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

using test::WriteJson;

// A pointer would pick WriteElem(bool) and write true: a narrow literal above all.
template <class W, class T>
concept WritesElem = requires(W& writer, T x) {
    // The call is only checked for compiling and is not run, so a deleted or ambiguous overload
    // makes the concept false instead of breaking the build.
    writer.WriteElem(x);
};
static_assert(!WritesElem<IObjectWriter, const char*>);
static_assert(!WritesElem<AllocatorJsonObjectWriter, decltype("text")>);
static_assert(!WritesElem<JsonObjectWriter, decltype(u8"text")>);
static_assert(WritesElem<JsonObjectWriter, decltype(L"text")> && WritesElem<IObjectWriter, bool>);
// A narrow character would be written as its code; a wide one is text of one character.
static_assert(!WritesElem<IObjectWriter, char> && !WritesElem<JsonObjectWriter, char>);
static_assert(!WritesElem<IObjectWriter, char8_t> && !WritesElem<IObjectWriter, char16_t> &&
              !WritesElem<AllocatorJsonObjectWriter, char32_t>);
// The types a caller has, each without digits or a suffix, on the interface and on a writer.
template <class W>
constexpr bool kWritesCallersTypes = WritesElem<W, wchar_t>&& WritesElem<W, int>&&
    WritesElem<W, unsigned int>&& WritesElem<W, short>&& WritesElem<W, long long>&&
        WritesElem<W, unsigned long long>&& WritesElem<W, double>&& WritesElem<W, float>&&
            WritesElem<W, std::wstring_view>&& WritesElem<W, std::wstring>;
// The interface and both writers are checked separately because a WriteElem declared in a derived
// class hides the base overloads of that name unless they are brought in again.
static_assert(kWritesCallersTypes<IObjectWriter> && kWritesCallersTypes<JsonObjectWriter> &&
              kWritesCallersTypes<AllocatorJsonObjectWriter>);

// What each writes is what it says: text, a whole number, a double in its default form.
TEST(JsonObjectWriterTest, CallersTypesWriteWhatTheySay) {
    const std::wstring text = L"a,b";
    // The view is ",b": it starts inside `text`, which must outlive it, and its comma has to end
    // up within the quotes and not act as a separator.
    const std::wstring_view view = std::wstring_view(text).substr(1);
    const std::wstring json = WriteJson([&](IObjectWriter& w) {
        w.BeginWriteArray();
        w.WriteElem(L',');
        w.WriteElem(view);
        w.WriteElem(42);
        w.WriteElem(-7);
        w.WriteElem(4000000000u);
        // stoll and stoull give the long long types without a suffix, and the smallest value has
        // no plain literal, since 9223372036854775808 without its minus does not fit in long long.
        w.WriteElem(std::stoll("-9223372036854775808"));
        w.WriteElem(std::stoull("9223372036854775807"));
        w.WriteElem(2.5);
        // Written as a float this is 0.1; widened to double first, it would need the digits
        // 0.10000000149011612.
        w.WriteElem(0.1f);
        w.WriteElem(0.30000000000000004);
        w.EndWriteArray();
    });
    EXPECT_EQ(json,
              L"[\",\",\",b\",42,-7,4000000000,-9223372036854775808,9223372036854775807,2.5,0.1,"
              L"0.30000000000000004]");
    AnyValue read;
    read.FromString(json);
    // The float's place is taken by the double 0.1 here, because the text "0.1" no longer tells
    // which type wrote it.
    const AnyValue expected(
        MixedArray(L',', view, 42, -7, 4000000000u, std::stoll("-9223372036854775808"),
                   std::stoull("9223372036854775807"), 2.5, 0.1, 0.30000000000000004));
    EXPECT_EQ(read, expected);
}

TEST(JsonObjectWriterTest, ContainersAndSeparators) {
    EXPECT_EQ(WriteJson([](IObjectWriter& w) {
                  w.BeginWriteObject();
                  w.BeginWriteObjectElem(L"a");
                  w.WriteElem(1L);
                  w.EndWriteObjectElem(L"a");
                  w.BeginWriteObjectElem(L"b");
                  w.BeginWriteArray();
                  w.WriteElem(true);
                  w.WriteNullElem();
                  w.EndWriteArray();
                  w.EndWriteObjectElem(L"b");
                  w.EndWriteObject();
              }),
              L"{\"a\":1,\"b\":[true,null]}");
    // Values outside any container are separated by commas too, and WriteElemAsIs takes part in
    // that while keeping its text untouched, including the trailing zero of 1.50.
    EXPECT_EQ(WriteJson([](IObjectWriter& w) {
                  w.WriteElem(-5L);
                  w.WriteElem(18446744073709551615ul);
                  w.WriteElemAsIs(L"1.50");
                  w.WriteElem(false);
              }),
              L"-5,18446744073709551615,1.50,false");
    // The writer does not check that calls are paired: a closing brace without an opening one is
    // written, and it counts as a finished value, so the next one gets a comma.
    EXPECT_EQ(WriteJson([](IObjectWriter& w) {
                  w.EndWriteObject();
                  w.WriteElem(1L);
              }),
              L"},1");
    // An empty name and an empty string are still written as quoted texts, not left out or turned
    // into null.
    EXPECT_EQ(WriteJson([](IObjectWriter& w) {
                  w.BeginWriteObject();
                  w.BeginWriteObjectElem(L"");
                  w.WriteElem(L"");
                  w.EndWriteObjectElem(L"");
                  w.EndWriteObject();
              }),
              L"{\"\":\"\"}");
}

TEST(JsonObjectWriterTest, StringEscaping) {
    // Cyrillic letters and signs such as № stay as they are, while é becomes an escape. A
    // character above U+FFFF becomes two: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give
    // D83D and lower ten DE00. Tab and newline have short escapes in JSON, the vertical tab has
    // none, and the slash is left alone. The NUL string is built by length because a literal would
    // end at it.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"Ёжик ёж АЯая", L"\"Ёжик ёж АЯая\""},
        {L"é", L"\"\\u00E9\""},
        {L"\U0001F600", L"\"\\uD83D\\uDE00\""},
        {L"\x7f", L"\"\\u007F\""},
        {L"\x0b", L"\"\\u000B\""},
        {std::wstring(1, L'\0'), L"\"\\u0000\""},
        {L"a\tb\n\"\\/", L"\"a\\tb\\n\\\"\\\\/\""},
        {L"№ «»—€", L"\"№ «»—€\""},
    };
    for (const auto& [input, json] : cases) {
        const std::wstring& text = input;  // Clang before 16 cannot capture a structured binding
        EXPECT_EQ(WriteJson([&](IObjectWriter& w) { w.WriteElem(StringView(text)); }), json);
    }
}

TEST(JsonObjectWriterTest, FloatingPointForms) {
    struct Case {
        double value;
        bool isFloat;
        unsigned digits;
        int protocol;
        // A null text marks the one case that is checked by its length and ending instead of in
        // full.
        const wchar_t* text;
    };
    const unsigned automatic = IObjectWriter::kDefaultDigits;
    // The protocol decides whether a whole number keeps ".0", which lets a reader tell it from an
    // integer. The size decides the form: 999999999999999 has 15 digits and stays plain, 1e15
    // needs 16 and gets an exponent; for a float the bound is 7 digits, so 16777216 gets one.
    const Case cases[] = {
        {3.0, false, automatic, 5, L"3"},
        {3.0, false, automatic, 6, L"3.0"},
        {0.5, false, automatic, 1, L"0.5"},
        {999999999999999.0, false, automatic, 6, L"999999999999999.0"},
        {1e15, false, automatic, 6, L"1e+15"},
        {-0.0, false, automatic, 6, L"-0.0"},
        {-0.0, true, automatic, 6, L"-0.0"},
        // A whole number below protocol 6, which a peer may read as an integer: "-0" is 0 to
        // an integer read and -0.0 to a double read.
        {-0.0, false, automatic, 1, L"-0"},
        {-0.0, false, automatic, 5, L"-0"},
        {-0.0, true, automatic, 5, L"-0"},
        {0.0, false, automatic, 5, L"0"},
        {16777216.0, true, automatic, 6, L"1.6777216e+07"},
        {3.14159, false, 2, 6, L"3.14"},
        {1e300, false, 2, 1, nullptr},  // longer than the usual buffer, written whole
        // JSON has no such numbers: null keeps the document readable.
        {std::numeric_limits<double>::infinity(), false, automatic, 6, L"null"},
        {-std::numeric_limits<double>::infinity(), true, automatic, 6, L"null"},
        {std::nan(""), false, 3, 6, L"null"},
        {std::nan(""), true, automatic, 1, L"null"},
    };
    for (const Case& c : cases) {
        const std::wstring text = WriteJson(
            [&](IObjectWriter& w) {
                if (c.isFloat) {
                    // The cast selects the float overload; without it the value would be written
                    // by the rules for double.
                    w.WriteElem(static_cast<float>(c.value), c.digits);
                } else {
                    w.WriteElem(c.value, c.digits);
                }
            },
            c.protocol);
        if (c.text) {
            EXPECT_EQ(text, c.text) << c.value;
        } else {
            // 1e300 has 301 digits before the point; the point and two decimals make 304.
            EXPECT_EQ(text.size(), 304u);
            EXPECT_EQ(text.substr(text.size() - 3), L".00");
        }
    }
}

// The number that the written text reads back as, in the written type.
template <class F>
F ReadNumber(const std::wstring& text) {
    // Copying character by character is enough because the text of a number is plain ASCII.
    const std::string ascii(text.begin(), text.end());
    // from_chars leaves its target alone when it fails, so the NaN stays and cannot pass for an
    // expected number.
    F value = std::numeric_limits<F>::quiet_NaN();
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // Stopping early, for example at a decimal comma, is a failure even if the digits before it
    // were read.
    EXPECT_EQ(result.ptr, ascii.data() + ascii.size()) << ascii;
    return value;
}

template <class F>
bool SameBits(F a, F b) {
    // Comparing bytes tells -0.0 from 0.0, which == treats as equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// With automatic digits a double and a float are written as the fewest digits that read
// back as the same number of their type, whatever the locale; what "%.15g" and "%.7g"
// carried keeps their form.
TEST(JsonObjectWriterTest, AutomaticDigitsReadBackAsTheSameNumber) {
    struct Case {
        double value;
        bool isFloat;
        int protocol;
        const wchar_t* text;
    };
    // With 15 digits 0.1 + 0.2 would be "0.3", which is another double, so 17 are written; as a
    // float the same sum is the float nearest to 0.3 and one digit is enough. 1.0000001192092896
    // is the next float after 1 and needs eight digits.
    const Case cases[] = {
        // Fewer digits would read back as another number.
        {0.1 + 0.2, false, 6, L"0.30000000000000004"},
        {1734614400.123456, false, 1, L"1734614400.123456"},
        {123456789.12345679, false, 6, L"123456789.12345679"},
        {9007199254740994.0, false, 6, L"9.007199254740994e+15"},
        {std::numeric_limits<double>::max(), false, 1, L"1.7976931348623157e+308"},
        {1.0000001192092896, true, 6, L"1.0000001"},
        {16777216.0, true, 1, L"1.6777216e+07"},
        {std::numeric_limits<float>::max(), true, 6, L"3.4028235e+38"},
        {0.1 + 0.2, true, 6, L"0.3"},
        // The short forms stay.
        {0.1, false, 6, L"0.1"},
        {1.5, false, 1, L"1.5"},
        {100.0, false, 6, L"100.0"},
        {100.0, false, 5, L"100"},
        {1e300, false, 6, L"1e+300"},
        {1e-7, false, 6, L"1e-07"},
        {123456789012345.0, false, 6, L"123456789012345.0"},
        {1e15, false, 6, L"1e+15"},
        {static_cast<float>(0.1), true, 6, L"0.1"},
        {9999999.0, true, 6, L"9999999.0"},
        {1e7, true, 6, L"1e+07"},
    };
    // A locale with a decimal comma would spoil the number and, inside an array, split it into two
    // elements, so the text must not depend on the locale.
    values_test::InEveryLocale([&](const char* locale) {
        for (const Case& c : cases) {
            const std::wstring text = WriteJson(
                [&](IObjectWriter& w) {
                    if (c.isFloat) {
                        w.WriteElem(static_cast<float>(c.value), IObjectWriter::kDefaultDigits);
                    } else {
                        w.WriteElem(c.value, IObjectWriter::kDefaultDigits);
                    }
                },
                c.protocol);
            EXPECT_EQ(text, c.text) << locale;
            if (c.isFloat) {
                // The text is read in the type that wrote it: "0.1" read as a double differs from
                // the float 0.1 widened to double.
                EXPECT_TRUE(SameBits(ReadNumber<float>(text), static_cast<float>(c.value))) << text;
            } else {
                EXPECT_TRUE(SameBits(ReadNumber<double>(text), c.value)) << text;
            }
        }
        // Given digits are written with a full stop too.
        EXPECT_EQ(WriteJson([](IObjectWriter& w) { w.WriteElem(3.14159, 2); }), L"3.14") << locale;
    });
}

TEST(JsonObjectWriterTest, NonFiniteNumbersReadBack) {
    const std::wstring text = WriteJson([](IObjectWriter& w) {
        w.BeginWriteArray();
        w.WriteElem(std::numeric_limits<double>::infinity(), IObjectWriter::kDefaultDigits);
        w.WriteElem(std::nanf(""), IObjectWriter::kDefaultDigits);
        w.WriteElem(1.5, IObjectWriter::kDefaultDigits);
        w.EndWriteArray();
    });
    EXPECT_EQ(text, L"[null,null,1.5]");
    EXPECT_TRUE(IsJsonValid(text));
}

TEST(JsonObjectWriterTest, DecimalIsAnUnquotedNumber) {
    Decimal value(Decimal::DecimalPrecision(2));
    value.From(L"-12.5");
    const std::wstring text = WriteJson([&](IObjectWriter& w) {
        // WriteJson passes its writer as the interface; this unchecked cast relies on that writer
        // being an AllocatorJsonObjectWriter, and must change if the helper makes another kind.
        auto& typed = static_cast<AllocatorJsonObjectWriter&>(w);
        typed.WriteElem(1L);
        typed.WriteElem(value);
    });
    // The value is padded to its two decimals, and the comma shows that decimals share the
    // separator state with other elements.
    EXPECT_EQ(text, L"1,-12.50");
}

TEST(JsonObjectWriterTest, BinaryDataAndFiles) {
    // Lengths 0 to 3 cover each base64 ending: one leftover byte gives two padding signs, two give
    // one, and a full group of three gives none.
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L"\"\""}, {"a", L"\"YQ==\""}, {"ab", L"\"YWI=\""}, {"abc", L"\"YWJj\""}};
    for (const auto& [bytes, json] : cases) {
        std::istringstream stream(bytes);
        // On the empty stream this read also sets the end and fail bits, so that case hands the
        // writer a stream already in a failed state.
        stream.get();  // the writer starts from the beginning whatever the position
        EXPECT_EQ(WriteJson([&](IObjectWriter& w) {
                      w.WriteElem(static_cast<const std::istream&>(stream));
                  }),
                  json);
    }
    // A stream whose reading fails stops the value, unterminated.
    struct FailingBuffer : std::streambuf {
        // Both seeks report success, so rewinding works and the failure comes from the first read.
        pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override { return 0; }
        pos_type seekpos(pos_type, std::ios::openmode) override { return 0; }
        int_type underflow() override { throw std::runtime_error("read failed"); }
    } failing;
    std::istream broken(&failing);
    // An istream's own read functions swallow what the buffer throws and set badbit unless
    // exceptions() asks for it, so this checks that the error itself reaches the caller.
    EXPECT_THROW(
        WriteJson([&](IObjectWriter& w) { w.WriteElem(static_cast<const std::istream&>(broken)); }),
        std::runtime_error);

    RpcFile plain;
    // Unset members are left out, but the data member is written even when empty.
    EXPECT_EQ(WriteJson([&](IObjectWriter& w) { w.WriteElem(plain); }), L"{\"Данные\":\"\"}");
    RpcFile named;
    named.SetName(L"a.txt");
    named.SetId(L"7");
    named.SetContentType(L"text/plain");
    named.SetData({'h', 'i'});
    const std::wstring text = WriteJson([&](IObjectWriter& w) { w.WriteElem(named); });
    // Only the start and the end of the object are compared, which leaves room for other members
    // between them.
    EXPECT_EQ(text.find(L"{\"ИмяФайла\":\"a.txt\",\"Ид\":\"7\",\"ContentType\":\"text/plain\""),
              0u);
    EXPECT_NE(text.find(L"\"Данные\":\"aGk=\"}"), std::wstring::npos);
    // What the writer writes, the reader reads back.
    RpcFile back;
    test::Parse(text)->Read(back);
    EXPECT_EQ(back.Name(), L"a.txt");
    EXPECT_EQ(back.Size(), 2u);
}

TEST(JsonObjectWriterTest, CustomWritersForUuidAndDateTime) {
    const std::wstring text = WriteJson([](IObjectWriter& w) {
        auto* uuidWriter = w.TryGetCustomWriter<boost::uuids::uuid>();
        // A failed ASSERT leaves only this lambda, not the test, so the comparison after WriteJson
        // still runs.
        ASSERT_NE(uuidWriter, nullptr);
        w.BeginWriteArray();
        // Braces and capitals are accepted on input, while the output has neither.
        uuidWriter->WriteObject(UUIDFromString("{F4101A18-9EA7-447D-9F98-9A951643F9F0}"));
        w.EndWriteArray();
        EXPECT_NE(w.TryGetCustomWriter<DateTime>(), nullptr);
        EXPECT_EQ(w.TryGetCustomWriter<std::wstring>(), nullptr);
    });
    EXPECT_EQ(text, L"[\"f4101a18-9ea7-447d-9f98-9a951643f9f0\"]");
}

TEST(JsonObjectWriterTest, BufferReachesTheTargetInPiecesOf2048) {
    struct Pieces : std::wstreambuf {
        // Returning n reports that the whole piece was taken; a smaller count would put the stream
        // into a failed state.
        std::streamsize xsputn(const wchar_t* s, std::streamsize n) override {
            sizes.push_back(n);
            text.append(s, static_cast<std::size_t>(n));
            return n;
        }
        std::vector<std::streamsize> sizes;
        std::wstring text;
    } pieces;
    std::wostream stream(&pieces);
    const std::wstring value(3000, L'x');
    {
        TextJsonObjectWriter writer(stream);
        writer.BeginWriteArray();
        writer.WriteElem(StringView(value));
        // So far there are 3003 characters: the bracket, two quotes and 3000 letters. One full
        // piece has left and 955 wait in the buffer.
        EXPECT_EQ(pieces.sizes, std::vector<std::streamsize>{2048});
        writer.EndWriteArray();
    }
    // The closing bracket makes 3004, so the second piece has 956.
    EXPECT_EQ(pieces.sizes, (std::vector<std::streamsize>{2048, 3004 - 2048}));
    EXPECT_EQ(pieces.text, L"[\"" + value + L"\"]");

    std::wostringstream discarded;
    TextJsonObjectWriter writer(discarded);
    writer.BeginWriteObject();
    writer.BeginWriteObjectElem(L"a");
    writer.DiscardBuffer();
    writer.WriteElem(1L);
    // Brace, name and pending separator are gone, and the value is in the stream while the writer
    // is still alive.
    EXPECT_EQ(discarded.str(), L"1");
}

TEST(JsonObjectWriterTest, CodePages) {
    struct Case {
        Encoding::Type encoding;
        std::string bytes;
    };
    // é stays an escape even in UTF-8 and UTF-16, which could hold it directly. The UTF-16 text
    // contains NULs, so its length is given: 11 units of two bytes. Its "\000" escapes use all
    // three octal digits to keep the digit that follows separate.
    const Case cases[] = {
        {Encoding::UTF8, "[\"\xd0\x96\\u00E9\"]"},
        {Encoding::Windows1251, "[\"\xc6\\u00E9\"]"},
        {Encoding::CP866, "[\"\x86\\u00E9\"]"},
        {Encoding::KOI8R, "[\"\xf6\\u00E9\"]"},
        {Encoding::UTF16LE, std::string("[\0\"\0\x16\x04\\\0u\0000\0000\0E\0009\0\"\0]\0", 22)},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        {
            // The writer is destroyed before `out` is read, so nothing can still be waiting in it.
            JsonObjectWriter writer(out, c.encoding);
            writer.BeginWriteArray();
            writer.WriteElem(L"Жé");
            writer.EndWriteArray();
        }
        EXPECT_EQ(out.str(), c.bytes) << c.encoding;
    }
    std::ostringstream ascii;
    JsonObjectWriter writer(ascii, Encoding::ASCII);
    // Ж is not among the characters that get escaped, so an encoding without it makes the write
    // throw.
    EXPECT_THROW(writer.WriteElem(L"Ж"), EncodeException);
}

}  // namespace
}  // namespace ovra::rpc
