/*
 * Exercises the conversions mainly through four small helpers, Decode and Encode with or without a
 * replacement, which take the code page at run time; the compile-time forms have their own checks.
 * One table with a text per code page feeds the round-trip tests and the thread test. Later groups
 * cover bad input in the own codecs, the iconv pages, names, text functions and the normalisation
 * hook. Error checks differ by converter: the own codecs attach a user message, while the iconv
 * pages leave it empty.
 */
#include "base/text/encoding.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <cwctype>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/http/factory.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/text/unicode_normalization.h"
#include "base/text/utf8.h"

namespace ovra {
namespace {

using Throw = ExceptionThrowPolicy;
using WideReplace = detail::BaseReplacePolicy<wchar_t>;
using ByteReplace = detail::BaseReplacePolicy<char>;

const wchar_t kInvalidSequence[] = L"Во входных данных встречена недопустимая последовательность.";
// Expected only from the iconv pages. The own codecs report a cut-off sequence with
// kInvalidSequence, as the UTF-8 and UTF-16LE tables show.
const wchar_t kIncompleteSequence[] =
    L"Во входных данных встречена неполная многобайтовая последовательность.";
const wchar_t kRecodeUserMessage[] = L"Ошибка при перекодировке текста";

// Takes integers so that bytes of 80 and above need no casts at the call, and keeps zero bytes, at
// which a string built from a plain literal would end. The UTF-16 cases depend on that.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// The extra argument selects the policy: with a replacement bad input is substituted, without one
// it throws. The Encode pair below works the same way, with a char in place of the wide character.
std::wstring Decode(Encoding::Type type, const std::string& bytes, wchar_t replacement) {
    return DecodeString(bytes.data(), bytes.size(), type, WideReplace(replacement));
}
std::wstring Decode(Encoding::Type type, const std::string& bytes) {
    return DecodeString(bytes.data(), bytes.size(), type, Throw());
}
std::string Encode(Encoding::Type type, const std::wstring& text, char replacement) {
    return EncodeString(text.data(), text.size(), type, ByteReplace(replacement));
}
std::string Encode(Encoding::Type type, const std::wstring& text) {
    return EncodeString(text.data(), text.size(), type, Throw());
}

// Runs f and returns a copy of the EncodeException it raises, so that a test can check several of
// its fields. Other exception types pass through and fail the test. When nothing is raised, the
// failure is recorded without stopping, and an exception with an empty message is returned so that
// the caller can go on.
template <class F>
EncodeException CatchEncode(F&& f) {
    try {
        f();
    } catch (const EncodeException& e) {
        return e;
    }
    ADD_FAILURE() << "no EncodeException";
    return EncodeException(L"");
}

// ---------------------------------------------------------------------------------------
// Round trips

struct RoundTrip {
    Encoding::Type type;
    std::wstring text;
    std::string bytes;
};

// The row index must equal the numeric value of the code page, because the compile-time checks use
// one integer for both. The table is built once on first use, which the language makes
// thread-safe, and is only read afterwards, so the thread test can share it.
const std::vector<RoundTrip>& RoundTrips() {
    static const std::vector<RoundTrip> cases = {
        {Encoding::FileSystem, L"Ёж 🙂",
         Bytes({0xD0, 0x81, 0xD0, 0xB6, 0x20, 0xF0, 0x9F, 0x99, 0x82})},
        {Encoding::Windows1251, L"Ёжик!", Bytes({0xA8, 0xE6, 0xE8, 0xEA, 0x21})},
        {Encoding::CP866, L"Ёжик!", Bytes({0xF0, 0xA6, 0xA8, 0xAA, 0x21})},
        {Encoding::UTF8, L"Ёж 🙂\u20AC",
         Bytes({0xD0, 0x81, 0xD0, 0xB6, 0x20, 0xF0, 0x9F, 0x99, 0x82, 0xE2, 0x82, 0xAC})},
        {Encoding::UTF16LE, L"Aж🙂", Bytes({0x41, 0x00, 0x36, 0x04, 0x3D, 0xD8, 0x42, 0xDE})},
        {Encoding::UTF16BE, L"Aж🙂", Bytes({0x00, 0x41, 0x04, 0x36, 0xD8, 0x3D, 0xDE, 0x42})},
        {Encoding::ASCII, L"Hello, world\x7F", "Hello, world\x7F"},
        {Encoding::KOI8R, L"Ёжик!", Bytes({0xB3, 0xD6, 0xC9, 0xCB, 0x21})},
    };
    return cases;
}

TEST(EncodingRoundTrip, EveryCodePageAtRunTime) {
    for (const auto& c : RoundTrips()) {
        SCOPED_TRACE(Encoding::Name(c.type).to_string());
        EXPECT_EQ(Encode(c.type, c.text), c.bytes);
        EXPECT_EQ(Decode(c.type, c.bytes), c.text);
        // The same results are expected with a replacement: the policy must make no difference
        // while the whole input is convertible.
        EXPECT_EQ(Encode(c.type, c.text, '?'), c.bytes);
        EXPECT_EQ(Decode(c.type, c.bytes, L'?'), c.text);
    }
}

// Starts from a target that already holds "ab" to check both results of a conversion: the string
// keeps its old content with the new text after it, and the returned view leaves the old content
// out.
template <Encoding::Type E>
void CheckCompileTimeForm(const RoundTrip& c) {
    std::string bytes = "ab";
    const BinaryStringView encoded = EncodeString<E>(StlContainerAllocator<std::string>(bytes),
                                                     c.text.data(), c.text.size(), Throw());
    EXPECT_EQ(bytes, "ab" + c.bytes);
    EXPECT_EQ(encoded.to_string(), c.bytes);  // the view covers only the new bytes

    std::wstring text = L"ab";
    const StringView decoded = DecodeString<E>(StlContainerAllocator<std::wstring>(text),
                                               c.bytes.data(), c.bytes.size(), WideReplace(L'?'));
    EXPECT_EQ(text, L"ab" + c.text);
    EXPECT_EQ(decoded.to_string(), c.text);
}

template <int... I>
void CheckAllCompileTimeForms(std::integer_sequence<int, I...>) {
    (CheckCompileTimeForm<static_cast<Encoding::Type>(I)>(RoundTrips()[I]), ...);
}

TEST(EncodingRoundTrip, CompileTimeFormsAppendAfterExistingText) {
    // Confirms that row i describes code page i before the integers are used for both. ASSERT
    // stops here, since a shifted table would only produce misleading mismatches below.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(RoundTrips()[i].type, i);
    CheckAllCompileTimeForms(std::make_integer_sequence<int, 8>());
}

// Both policies must leave the target as it was, which "keep" shows: an empty result may neither
// clear nor extend existing text.
TEST(EncodingRoundTrip, EmptyInputGivesEmptyViewForEveryCodePageAndPolicy) {
    for (int t = 0; t < 8; ++t) {
        const auto type = static_cast<Encoding::Type>(t);
        SCOPED_TRACE(t);
        std::wstring text = L"keep";
        StlContainerAllocator<std::wstring> wide_out(text);
        EXPECT_TRUE(DecodeString(wide_out, "", 0, type, Throw()).empty());
        EXPECT_TRUE(DecodeString(wide_out, "", 0, type, WideReplace(L'?')).empty());
        EXPECT_EQ(text, L"keep");
        std::string bytes = "keep";
        StlContainerAllocator<std::string> byte_out(bytes);
        EXPECT_TRUE(EncodeString(byte_out, L"", 0, type, Throw()).empty());
        EXPECT_TRUE(EncodeString(byte_out, L"", 0, type, ByteReplace('?')).empty());
        EXPECT_EQ(bytes, "keep");
    }
}

TEST(EncodingRoundTrip, LongTextsGrowTheReservation) {
    // Characters longer in bytes than the first reservation assumes.
    std::wstring text;
    // The three kinds of character take 3, 4 and 1 bytes in UTF-8, so 3000 of them need 8000
    // bytes. At two bytes per character the own encoder first reserves 6000, so it has to grow in
    // mid-text without losing what it has written.
    for (int i = 0; i < 3000; ++i) text += (i % 3 == 0) ? L'中' : (i % 3 == 1) ? L'🙂' : L'a';
    for (auto type : {Encoding::UTF8, Encoding::FileSystem, Encoding::UTF16BE, Encoding::UTF16LE}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Decode(type, Encode(type, text)), text);
    }
    // The iconv route and the own encoder must agree byte for byte. The text holds no U+FEFF, the
    // character on which they differ.
    EXPECT_EQ(Encode(Encoding::FileSystem, text), Encode(Encoding::UTF8, text));
}

TEST(EncodingRoundTrip, FixedBufferTarget) {
    wchar_t buffer[8];
    // A fixed target cannot grow, so what counts is the room reserved and not just the room used.
    // Two characters fit easily into eight elements, while encoding three into two bytes fails
    // with the base Exception, as a lack of room and not an encoding error.
    StaticAllocator<wchar_t> out(buffer, 8);
    EXPECT_EQ(DecodeString<Encoding::UTF8>(out, "\xD0\xB6z", 3, Throw()), L"жz");
    char small[2];
    StaticAllocator<char> too_small(small, 2);
    // The UTF-8 encoder reserves two bytes per character before writing.
    EXPECT_THROW(EncodeString<Encoding::UTF8>(too_small, L"abc", 3, Throw()), Exception);
}

// ---------------------------------------------------------------------------------------
// Own UTF-8 codec

TEST(Utf8Decoding, AcceptsExactlyWellFormedSequences) {
    struct Case {
        std::string bytes;
        std::wstring replaced;  // with '?' as replacement
        bool valid;
    };
    // The valid rows sit on the edges of the allowed ranges, such as U+D7FF and U+E000 on either
    // side of the surrogates. In the invalid rows a rejected lead costs one replacement and
    // decoding resumes at the very next byte. So E0 80 80 gives three: one for the lead and one
    // for each continuation byte, now stray. Only a sequence cut off by the end of the input
    // collapses into one, as in 41 E2 82.
    const Case cases[] = {
        {Bytes({0xC2, 0x80}), L"\u0080", true},
        {Bytes({0xE2, 0x82, 0xAC}), L"€", true},
        {Bytes({0xED, 0x9F, 0xBF}), L"\uD7FF", true},
        {Bytes({0xEE, 0x80, 0x80}), L"\uE000", true},
        {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), L"\U0010FFFF", true},
        {Bytes({0xEF, 0xBB, 0xBF, 0x41}), L"\uFEFFA", true},  // no BOM handling
        {Bytes({0xC0, 0x80}), L"??", false},                  // C0 is never a lead byte
        {Bytes({0xC1, 0xBF}), L"??", false},
        {Bytes({0xE0, 0x80, 0x80}), L"???", false},         // overlong three bytes
        {Bytes({0xF0, 0x8F, 0xBF, 0xBF}), L"????", false},  // overlong four bytes
        {Bytes({0xED, 0xA0, 0x80}), L"???", false},         // surrogate
        {Bytes({0xF4, 0x90, 0x80, 0x80}), L"????", false},  // above U+10FFFF
        {Bytes({0xF5, 0x80}), L"??", false},
        {Bytes({0xFF}), L"?", false},
        {Bytes({0x80, 0x41}), L"?A", false},         // stray continuation
        {Bytes({0xE2, 0x82, 0x41}), L"??A", false},  // restarts after the lead
        {Bytes({0x41, 0xE2, 0x82}), L"A?", false},   // one for the unfinished tail
        {Bytes({0xD0, 0xD0, 0xB6}), L"?ж", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(Decode(Encoding::UTF8, c.bytes, L'?'), c.replaced);
        // Valid input must decode alike under both policies; for invalid input the throwing policy
        // must fail wherever the other one substituted.
        if (c.valid) {
            EXPECT_EQ(Decode(Encoding::UTF8, c.bytes), c.replaced);
        } else {
            const EncodeException e = CatchEncode([&] { Decode(Encoding::UTF8, c.bytes); });
            EXPECT_EQ(e.ErrorCode(), -1);
            EXPECT_EQ(e.ErrorMessage(), kInvalidSequence);
            EXPECT_EQ(e.ErrorUserMessage(), kRecodeUserMessage);
        }
    }
}

TEST(Utf8Encoding, UnencodableCharactersThrowOrBecomeTheReplacement) {
    struct Case {
        std::wstring text;
        std::string replaced;
    };
    // Covers both ends of the surrogate range, a negative value, and values from just above
    // U+10FFFF to the largest positive 32-bit one. A letter after the bad character in some rows
    // shows that encoding carries on behind the replacement.
    const Case cases[] = {
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"a", "?a"},
        {std::wstring(1, static_cast<wchar_t>(0xDFFF)), "?"},
        {std::wstring(1, static_cast<wchar_t>(-1)), "?"},
        // Nothing above U+10FFFF has a form the decoder accepts: no five- or six-byte forms,
        // and no F4 90.. four-byte forms either.
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "?"},
        {std::wstring(1, static_cast<wchar_t>(0x1FFFFF)) + L"b", "?b"},
        {std::wstring(1, static_cast<wchar_t>(0x3FFFFFF)), "?"},
        {std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF)), "?"},
    };
    for (const auto& c : cases) {
        // Shown as an unsigned number, because the character itself may be unprintable or
        // negative.
        SCOPED_TRACE(static_cast<uint32_t>(c.text[0]));
        EXPECT_EQ(Encode(Encoding::UTF8, c.text, '?'), c.replaced);
        const EncodeException e = CatchEncode([&] { Encode(Encoding::UTF8, c.text); });
        EXPECT_EQ(e.ErrorMessage(), kInvalidSequence);
        EXPECT_EQ(e.ErrorUserMessage(), kRecodeUserMessage);
    }
}

TEST(Utf8Encoding, WritesShortestFormsAndDropsByteOrderMarks) {
    // Each neighbouring pair straddles a change of length: 7F is the last one-byte character and
    // 80 the first two-byte one, then 7FF and 800, then FFFF and 10000. U+10FFFF closes the range.
    // The expected bytes are therefore 1+2+2+3+3+4+4 = 19.
    EXPECT_EQ(Encode(Encoding::UTF8, L"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"),
              Bytes({0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0xF0, 0x90,
                     0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}));
    // EF BB BF 41 decodes to U+FEFF A; encoding that back gives the single byte 41.
    EXPECT_EQ(Encode(Encoding::UTF8, Decode(Encoding::UTF8, Bytes({0xEF, 0xBB, 0xBF, 0x41}))), "A");
    // The mark is dropped in the middle and at the end as well, not just at the start of a text.
    EXPECT_EQ(Encode(Encoding::UTF8, L"a\uFEFFb\uFEFF"), "ab");
}

TEST(Utf8Encoding, EverythingItWritesDecodesBack) {
    // Sample the whole 32-bit range: whatever the encoder accepts, the decoder must accept.
    for (uint64_t v = 0; v <= 0xFFFFFFFFu; v += 0x1F3Du) {
        const std::wstring text(1, static_cast<wchar_t>(static_cast<uint32_t>(v)));
        const std::string bytes = Encode(Encoding::UTF8, text, '?');
        const std::wstring back = Decode(Encoding::UTF8, bytes, L'\uFFFD');
        // A lone question mark means the value was replaced, so there is nothing to compare.
        // U+FEFF is skipped because it encodes to no bytes at all.
        if (bytes == "?") continue;
        if (text[0] == 0xFEFF) continue;
        ASSERT_EQ(back, text) << std::hex << v;
    }
}

TEST(Utf8Encoding, LongTextEncodesAsItsCharactersOneByOne) {
    // ASCII runs are copied in blocks: a character that needs more (or is replaced, or is a
    // byte-order mark) at any place within or at the edge of a block must still come out.
    const wchar_t specials[] = {L'\u00E9',
                                L'\u0416',
                                L'\uFEFF',
                                L'\U0001F600',
                                static_cast<wchar_t>(0xD800),
                                static_cast<wchar_t>(-1),
                                L'\x7F'};
    for (const wchar_t special : specials) {
        // The special character moves through all forty positions, and a second one follows nine
        // places later, so that two interruptions at varying offsets are tested. From position 31
        // on the second falls outside the text and only one remains.
        for (std::size_t at = 0; at < 40; ++at) {
            std::wstring text;
            for (std::size_t i = 0; i < 40; ++i) {
                text += i == at || i == at + 9 ? special : static_cast<wchar_t>(L'a' + i % 26);
            }
            // The reference result encodes each character alone, in a text too short to contain a
            // run. Comparing it with the whole text encoded at once exposes any character lost,
            // doubled or misplaced around a run.
            std::string expected;
            for (const wchar_t c : text)
                expected += Encode(Encoding::UTF8, std::wstring(1, c), '?');
            SCOPED_TRACE(at);
            EXPECT_EQ(Encode(Encoding::UTF8, text, '?'), expected);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Own UTF-16LE and ASCII codecs

TEST(Utf16LE, DecodingValidityAndReplacement) {
    struct Case {
        std::string bytes;
        std::wstring replaced;
        bool valid;
    };
    // Units are two bytes, low byte first. In the last row D800 D800 DC00, the first high
    // surrogate has no partner and is replaced, while the second pairs with DC00 to make U+10000.
    // A decoder that consumed the unit after a bad one would lose that pair.
    const Case cases[] = {
        {Bytes({0x3D, 0xD8, 0x00, 0xDE}), L"😀", true},
        {Bytes({0xFF, 0xFE}), L"\uFEFF", true},           // no BOM handling
        {Bytes({0x41, 0x00, 0x42}), L"A?", false},        // a single trailing byte
        {Bytes({0x00, 0xD8}), L"?", false},               // high surrogate at the end
        {Bytes({0x00, 0xDC, 0x41, 0x00}), L"?A", false},  // lone low surrogate
        // A lone high surrogate spoils only itself: the following units stay aligned.
        {Bytes({0x00, 0xD8, 0x41, 0x00, 0x42, 0x00}), L"?AB", false},
        {Bytes({0x00, 0xD8, 0x00, 0xD8, 0x00, 0xDC}), L"?\U00010000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(Decode(Encoding::UTF16LE, c.bytes, L'?'), c.replaced);
        if (c.valid) {
            EXPECT_EQ(Decode(Encoding::UTF16LE, c.bytes), c.replaced);
        } else {
            const EncodeException e = CatchEncode([&] { Decode(Encoding::UTF16LE, c.bytes); });
            EXPECT_EQ(e.ErrorMessage(), kInvalidSequence);
            EXPECT_EQ(e.ErrorUserMessage(), kRecodeUserMessage);
        }
    }
}

TEST(Utf16LE, Encoding) {
    // Lone surrogates pass unchanged; values above U+10FFFF are errors.
    EXPECT_EQ(Encode(Encoding::UTF16LE, std::wstring(1, static_cast<wchar_t>(0xD800))),
              Bytes({0x00, 0xD8}));
    // U+10FFFF less 10000 is FFFFF, whose two ten-bit halves are both 3FF. That gives the units
    // DBFF and DFFF, the highest possible pair, each stored low byte first.
    EXPECT_EQ(Encode(Encoding::UTF16LE, L"\U0010FFFF"), Bytes({0xFF, 0xDB, 0xFF, 0xDF}));
    const std::wstring too_big(1, static_cast<wchar_t>(0x110000));
    EXPECT_EQ(CatchEncode([&] { Encode(Encoding::UTF16LE, too_big); }).ErrorMessage(),
              kInvalidSequence);
    // The replacement is written as a full two-byte unit, 3F 00, so the following character stays
    // aligned.
    EXPECT_EQ(Encode(Encoding::UTF16LE, too_big + L"a", '?'), Bytes({0x3F, 0x00, 0x61, 0x00}));
    // The replacement byte is widened with its sign.
    EXPECT_EQ(Encode(Encoding::UTF16LE, too_big, '\xA4'), Bytes({0xA4, 0xFF}));
}

TEST(Ascii, BytesAndCharactersAbove7FAreErrors) {
    EXPECT_EQ(Decode(Encoding::ASCII, Bytes({0x41, 0x80}), L'?'), L"A?");
    EXPECT_EQ(CatchEncode([] {
                  Decode(Encoding::ASCII, Bytes({0x41, 0x80}));
              }).ErrorMessage(),
              kInvalidSequence);
    EXPECT_EQ(Encode(Encoding::ASCII, L"Aé", '?'), "A?");
    // A negative value must be rejected too; a signed comparison against 7F alone would let it
    // through.
    EXPECT_EQ(Encode(Encoding::ASCII, std::wstring(1, static_cast<wchar_t>(-1)), '?'), "?");
    const EncodeException e = CatchEncode([] { Encode(Encoding::ASCII, L"Aé"); });
    EXPECT_EQ(e.ErrorUserMessage(), kRecodeUserMessage);
}

// ---------------------------------------------------------------------------------------
// Code pages through iconv

TEST(IconvCodePages, ErrorsCarryTheErrnoTextAndNoUserMessage) {
    // The input is a complete A followed by half a unit. The iconv pages tell such a cut-off tail
    // from an invalid sequence, so the message differs from the one the own UTF-16LE codec gives
    // for the same kind of input.
    const EncodeException truncated = CatchEncode([] {
        Decode(Encoding::UTF16BE, Bytes({0x00, 0x41, 0x00}));
    });
    EXPECT_EQ(truncated.ErrorCode(), -1);
    EXPECT_EQ(truncated.ErrorMessage(), kIncompleteSequence);
    EXPECT_TRUE(truncated.ErrorUserMessage().empty());

    // CP866 has no euro sign, so this fails as unencodable although the character itself is valid.
    const EncodeException unencodable = CatchEncode([] { Encode(Encoding::CP866, L"\u20AC"); });
    EXPECT_EQ(unencodable.ErrorMessage(), kInvalidSequence);
    EXPECT_TRUE(unencodable.ErrorUserMessage().empty());
}

TEST(IconvCodePages, ReplacementSkipsOneInputUnit) {
    EXPECT_EQ(Encode(Encoding::CP866, L"\u20AC", '?'), "?");
    // The characters on both sides of the replaced one must survive, which shows that conversion
    // resumes right after it.
    EXPECT_EQ(Encode(Encoding::KOI8R, L"a\u20ACж", '?'), Bytes({0x61, 0x3F, 0xD6}));
    EXPECT_EQ(Decode(Encoding::UTF16BE, Bytes({0x00, 0x41, 0x00}), L'?'), L"A?");
    // 0x98 is the one byte Windows-1251 leaves undefined.
    EXPECT_EQ(Decode(Encoding::Windows1251, Bytes({0xE0, 0x98, 0xE1}), L'?'), L"а?б");
    // Truncated UTF-8 through iconv: one replacement per skipped byte.
    EXPECT_EQ(Decode(Encoding::FileSystem, Bytes({0x41, 0xE2, 0x82}), L'?'), L"A??");
}

TEST(IconvCodePages, FileSystemEncodingKeepsByteOrderMarksAndRejectsWhatUtf8Rejects) {
    // This is where FileSystem and UTF8 part: the own encoder would drop the mark and give the
    // single byte 41.
    EXPECT_EQ(Encode(Encoding::FileSystem, L"\uFEFFA"), Bytes({0xEF, 0xBB, 0xBF, 0x41}));
    EXPECT_EQ(Decode(Encoding::FileSystem, Bytes({0xEF, 0xBB, 0xBF, 0x41})), L"\uFEFFA");
    // A surrogate, the first value past U+10FFFF and a value with all bits set. Each is tried with
    // the throwing policy through one iconv page and with the replacing policy through another.
    for (uint32_t c : {0xD800u, 0x110000u, 0xFFFFFFFFu}) {
        const std::wstring text(1, static_cast<wchar_t>(c));
        EXPECT_EQ(CatchEncode([&] { Encode(Encoding::FileSystem, text); }).ErrorMessage(),
                  kInvalidSequence);
        EXPECT_EQ(Encode(Encoding::UTF16BE, text, '?'), "?");
    }
    // ED A0 80 is the three-byte pattern of the surrogate D800, which UTF-8 does not allow.
    EXPECT_THROW(Decode(Encoding::FileSystem, Bytes({0xED, 0xA0, 0x80})), EncodeException);
}

TEST(IconvCodePages, ThreadsConvertConcurrentlyWithTheirOwnDescriptors) {
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes only its own element, so no lock is needed, and
    // the vector keeps its size while they run.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 300; ++i) {
                // The starting row is shifted by the thread number, so threads move through the
                // code pages out of step and each one keeps switching between converters.
                const auto& c = RoundTrips()[(t + i) % 8];
                if (Encode(c.type, c.text) != c.bytes || Decode(c.type, c.bytes) != c.text)
                    ++failures[t];
                // A replacing CP866 conversion after each round checks that the preceding
                // conversion in this thread left nothing behind that affects the next.
                if (Decode(Encoding::CP866, Bytes({0xF0}), L'?') != L"Ё") ++failures[t];
            }
        });
    }
    // All threads must be joined before the counters are read; until then reading them would be a
    // data race. The expectations run here and not in the threads, which only count.
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

// ---------------------------------------------------------------------------------------
// Names and run-time type checks

TEST(EncodingNames, DisplayNames) {
    // Indexed by the numeric value of the code page, so the order must follow the enumeration.
    const wchar_t* names[] = {L"кодировка файловой системы",
                              L"Windows-1251",
                              L"CP866",
                              L"UTF-8",
                              L"UTF-16LE",
                              L"UTF-16BE",
                              L"ASCII",
                              L"KOI8-R"};
    for (int t = 0; t < 8; ++t) EXPECT_EQ(Encoding::Name(static_cast<Encoding::Type>(t)), names[t]);
    // Values just outside both ends of the range get the fallback name instead of an error.
    EXPECT_EQ(Encoding::Name(static_cast<Encoding::Type>(8)), L"неизвестная кодировка");
    EXPECT_EQ(Encoding::Name(static_cast<Encoding::Type>(-1)), L"неизвестная кодировка");
}

TEST(EncodingNames, ByNameIgnoresCaseAndKnowsTheAliases) {
    struct Case {
        const wchar_t* name;
        boost::optional<Encoding::Type> type;
    };
    // Names must match as a whole: a trailing space or a bare "utf" finds nothing. The display
    // name of FileSystem is not accepted either; only the empty name leads to it.
    const Case cases[] = {
        {L"", Encoding::FileSystem},
        {L"utf8", Encoding::UTF8},
        {L"UTF-8", Encoding::UTF8},
        {L"utf-16", Encoding::UTF16LE},
        {L"UTF16", Encoding::UTF16LE},
        {L"utf-16le", Encoding::UTF16LE},
        {L"Utf16Be", Encoding::UTF16BE},
        {L"cp1251", Encoding::Windows1251},
        {L"win1251", Encoding::Windows1251},
        {L"WINDOWS1251", Encoding::Windows1251},
        {L"Windows-1251", Encoding::Windows1251},
        {L"cp866", Encoding::CP866},
        {L"us-ascii", Encoding::ASCII},
        {L"koi8r", Encoding::KOI8R},
        {L"KOI8-r", Encoding::KOI8R},
        {L"кодировка файловой системы", boost::none},
        {L"latin1", boost::none},
        {L"UTF-8 ", boost::none},
        {L"utf", boost::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(Encoding::ByName(StringView(c.name)), c.type);
        EXPECT_EQ(Encoding::ByName(std::wstring(c.name)), c.type);
    }
    // Starts at 1 because the name of code page 0 does not lead back to it, as the table above
    // shows.
    for (int t = 1; t < 8; ++t) {
        const auto type = static_cast<Encoding::Type>(t);
        EXPECT_EQ(Encoding::ByName(Encoding::Name(type)), type);
    }
}

TEST(EncodingNames, UnsupportedTypeIsLoggedAndRaised) {
    // The first value past the range, one further on, and a negative one. Standard error is
    // captured because the failure is also logged, and the log text is checked along with the
    // exception.
    for (int t : {8, 9, -1}) {
        ::testing::internal::CaptureStderr();
        try {
            Decode(static_cast<Encoding::Type>(t), "a");
            ADD_FAILURE() << "no exception";
        } catch (const UnsupportedEncodingException& e) {
            EXPECT_EQ(e.ErrorCode(), -1);
            EXPECT_EQ(e.ErrorMessage(), L"Кодировка \"неизвестная кодировка\" не поддерживается");
            EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
        }
        // Encoding with a replacement must raise as well: the replacing policy covers bad
        // characters, not an unknown code page.
        EXPECT_THROW(Encode(static_cast<Encoding::Type>(t), L"a", '?'),
                     UnsupportedEncodingException);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR\tКодировка \"неизвестная кодировка\" не поддерживается"),
                  std::string::npos)
            << log;
    }
    // The code page is checked before the target is touched, so its old content must survive the
    // exception.
    std::string untouched = "x";
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(EncodeString(StlContainerAllocator<std::string>(untouched), L"a", 1,
                              static_cast<Encoding::Type>(9), Throw()),
                 UnsupportedEncodingException);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(untouched, "x");
}

TEST(EncodingExceptions, SignaturesAppendTheirClass) {
    // The signature lists the classes from the base to the most derived, so the class itself comes
    // last.
    const auto signature = EncodeException::StaticClassSignature();
    ASSERT_EQ(signature.size(), 2u);
    EXPECT_EQ(signature[0], TypeIndex(typeid(Exception)));
    EXPECT_EQ(signature[1], TypeIndex(typeid(EncodeException)));
    const UnsupportedEncodingException e(L"m");
    EXPECT_EQ(e.ClassSignature().back(), TypeIndex(typeid(UnsupportedEncodingException)));
}

// ---------------------------------------------------------------------------------------
// Text functions

TEST(EncodingTextFunctions, DecodeFromAscii) {
    // The terminating zero ends the text, and each byte of 80 or above becomes its own U+FFFD. C0
    // is not treated as the start of a longer sequence.
    EXPECT_EQ(DecodeFromASCII("ab\xC0"), L"ab\uFFFD");
    EXPECT_EQ(DecodeFromASCII("\x80x\xFF"), L"\uFFFDx\uFFFD");
    EXPECT_EQ(DecodeFromASCII(nullptr), L"");
}

TEST(EncodingTextFunctions, ExceptionMessagesDecodeWithoutFailing) {
    // The cut-off sequence at the end yields one U+FFFD for its two bytes, the same rule as in the
    // own UTF-8 decoder.
    EXPECT_EQ(DecodeExceptionMessage(BinaryStringView("ok \xD0\xB6 \xE2\x82")), L"ok ж \uFFFD");
    std::wstring out = L">";
    EXPECT_EQ(DecodeExceptionMessage(StlContainerAllocator<std::wstring>(out),
                                     BinaryStringView("\xC0\x80")),
              L"\uFFFD\uFFFD");
    EXPECT_EQ(out, L">\uFFFD\uFFFD");
    // The literal is split because a hex escape takes as many hex digits as follow: written
    // together, the letter a would become part of the escape.
    const auto decoded =
        TryDecodeExceptionMessage(BinaryStringView("\xFF"
                                                   "a"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, L"\uFFFDa");
}

TEST(EncodingTextFunctions, ExceptionAndLogTextsGoThroughTheReplacingCodec) {
    // Mixes two unencodable values, a byte-order mark and a plain Cyrillic letter. The first two
    // turn into the replacement, the mark disappears and the letter takes two bytes.
    const std::wstring message = L"a" + std::wstring(1, static_cast<wchar_t>(0xD800)) + L"b" +
                                 std::wstring(1, static_cast<wchar_t>(0x110000)) + L"\uFEFFж";
    const Exception e(message);
    EXPECT_STREQ(e.what(), "a?b?\xD0\xB6");
    EXPECT_EQ(detail::EncodeUtf8Replacing(message.data(), message.size(), '#'), "a#b#\xD0\xB6");
    EXPECT_EQ(detail::DecodeUtf8Replacing("\xE2\x82\x41", 3), L"\uFFFD\uFFFDA");
}

TEST(EncodingTextFunctions, FormatterArgumentsConvertWhenWritten) {
    // The argument holds a pointer and a length, not a copy, so the bytes must live until it is
    // rendered. A string literal does.
    const detail::DecodedT<Encoding::UTF8, Throw> decoded{"\xD0\xB6", 2, Throw()};
    std::wstring wide;
    EXPECT_EQ(decoded.Write(StlContainerAllocator<std::wstring>(wide)), L"ж");
    const detail::EncodedEncT<ByteReplace> encoded{L"жx", 2, Encoding::Windows1251,
                                                   ByteReplace('?')};
    std::string bytes;
    EXPECT_EQ(encoded.Write(StlContainerAllocator<std::string>(bytes)).to_string(), "\xE6x");

    // Through their text forms, as the formatter renders them: at the target's start.
    std::wstring formatted = L"<";
    // The text form writes after the existing "<" because this target starts at the end of the
    // string it is given.
    StlContainerAllocator<std::wstring> wide_out(formatted);
    Stringify<detail::DecodedT<Encoding::UTF8, Throw>, void>::ToString(wide_out, decoded);
    EXPECT_EQ(formatted, L"<ж");
    std::string encoded_bytes = "<";
    StlContainerAllocator<std::string> byte_out(encoded_bytes);
    Stringify<detail::EncodedEncT<ByteReplace>, void>::ToString(byte_out, encoded);
    EXPECT_EQ(encoded_bytes, "<\xE6x");

    // Rendered once per call, however often referenced.
    EXPECT_EQ(Format(L"[%1%|%1%]", decoded), L"[ж|ж]");
    std::string narrow;
    // Byte text goes through the narrow form of the formatter. Its output is in the code page of
    // the argument, here Windows-1251, where the letter is the single byte E6.
    FormatTo<char>(StlContainerAllocator<std::string>(narrow), "%1%;", encoded);
    EXPECT_EQ(narrow, "\xE6x;");
}

// ---------------------------------------------------------------------------------------
// Normalisation hook

class UpperCaseProvider : public UnicodeUtilsProvider {
public:
    std::wstring Normalize(const StringView& text) override {
        std::wstring s = text.to_string();
        for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
        return s;
    }
};

TEST(NormalizeToNFC, FollowsTheNewestProvider) {
    const std::wstring text = L"e\u0301";
    // The letter and its combining accent come back unjoined: before another provider is
    // registered, the text is returned as it was.
    EXPECT_EQ(NormalizeToNFC(text), text);
    {
        // The item lives only to the end of this block; the check after it shows that the earlier
        // behaviour returns.
        Factory::TemplateItem<UnicodeUtilsProvider, UpperCaseProvider> item(
            GetUnicodeUtilsProviderFactory());
        EXPECT_EQ(NormalizeToNFC(L"ab"), L"AB");
    }
    EXPECT_EQ(NormalizeToNFC(L"ab"), L"ab");
}

}  // namespace
}  // namespace ovra
