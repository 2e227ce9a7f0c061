// The scalar value objects: text forms, parsers, streams, comparison and hashing per
// content type.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "base/fields/field_exceptions.h"
#include "base/fields/field_value.h"
#include "base/fields/fields_test_support.h"
#include "base/text/destringify.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;

// Starts from the null state with both restrictions off, so a test can set the value from text or
// a stream and see what a successful read makes present.
template <class T>
FieldValue<T> NullValue() {
    return FieldValue<T>(field_state::Make(field_state::kNull, false, false));
}

// Sets a null value of T from the text and answers its text; a refusal answers "error: "
// and the error's message.
template <class T>
std::wstring Parsed(const wchar_t* text) {
    FieldValue<T> value = NullValue<T>();
    try {
        value.FromString(StringView(text));
    } catch (const DeStringifyError& e) {
        // Only DeStringifyError is turned into text. An exception of another type escapes and
        // fails the test, so the table also fixes the type of each refusal.
        return L"error: " + e.ErrorMessage();
    }
    return value.ToString();
}

// Each text goes into a fresh null value and is written out again, so a case covers the parser and
// the text form together.
TEST(ScalarFieldValueTest, TextFormsAndParsers) {
    struct Case {
        const char* name;
        // Wrapping the parser in one function type lets a single table hold cases for different
        // content types.
        std::function<std::wstring(const wchar_t*)> parse;
        const wchar_t* text;
        std::wstring expected;
    };
    // One sign per flag, 1 + 30 + 1 = 32 characters; the differing ends would reveal a reversed or
    // shifted order.
    const std::wstring mask = std::wstring(L"+") + std::wstring(30, L'?') + L"-";
    // For bool the first character decides, so "Tomato" is true and "0x" false. The number limits
    // are probed one step outside: 9223372036854775808 is one above the largest 64-bit integer and
    // 2147483648 one above the largest int. A link takes 9000000000, which an int cannot hold. A
    // double may lose its last digits in text, and a uuid is always written in lower case with
    // hyphens, whichever accepted form was read.
    const Case cases[] = {
        {"bool t", Parsed<bool>, L"t", L"true"},
        {"bool T", Parsed<bool>, L"T", L"true"},
        {"bool 1", Parsed<bool>, L"1", L"true"},
        {"bool true", Parsed<bool>, L"true", L"true"},
        {"bool Tomato", Parsed<bool>, L"Tomato", L"true"},
        {"bool f", Parsed<bool>, L"f", L"false"},
        {"bool F", Parsed<bool>, L"F", L"false"},
        {"bool 0x", Parsed<bool>, L"0x", L"false"},
        {"bool false", Parsed<bool>, L"false", L"false"},
        {"bool empty", Parsed<bool>, L"", L"error: Строка \"\" не может быть преобразована в Bool"},
        {"bool yes", Parsed<bool>, L"yes",
         L"error: Строка \"yes\" не может быть преобразована в Bool"},
        {"long", Parsed<long>, L"-9223372036854775808", L"-9223372036854775808"},
        {"long plus", Parsed<long>, L"+15", L"15"},
        {"long overflow", Parsed<long>, L"9223372036854775808",
         L"error: Строка \"9223372036854775808\" не может быть преобразована в Int64"},
        {"double", Parsed<double>, L"0.1", L"0.1"},
        {"double third", Parsed<double>, L"0.3333333333333333", L"0.333333333333333"},
        {"double infinity", Parsed<double>, L"INFINITY", L"inf"},
        {"double word", Parsed<double>, L"x",
         L"error: Строка \"x\" не может быть преобразована в Double"},
        {"enum", Parsed<EnumInfo>, L"-7", L"-7"},
        {"enum beyond int", Parsed<EnumInfo>, L"2147483648",
         L"error: Выход за пределы допустимых значений!"},
        {"link", Parsed<LinkInfo>, L"9000000000", L"9000000000"},
        {"uuid upper case", Parsed<boost::uuids::uuid>, L"00010203-0405-0607-0809-0A0B0C0D0E0F",
         L"00010203-0405-0607-0809-0a0b0c0d0e0f"},
        {"uuid without hyphens", Parsed<boost::uuids::uuid>, L"000102030405060708090a0b0c0d0e0f",
         L"00010203-0405-0607-0809-0a0b0c0d0e0f"},
        {"uuid braces", Parsed<boost::uuids::uuid>, L"{00010203-0405-0607-0809-0a0b0c0d0e0f}",
         L"00010203-0405-0607-0809-0a0b0c0d0e0f"},
        {"uuid bad", Parsed<boost::uuids::uuid>, L"xyz", L"error: invalid uuid string: xyz"},
        {"flags", Parsed<TriFlags>, mask.c_str(), mask},
        {"date", Parsed<Date>, L"2024-03-05", L"2024-03-05"},
        {"date time", Parsed<DateTime>, L"2024-03-05 07:08:09.120", L"2024-03-05 07:08:09.120"},
        {"time", Parsed<Time>, L"07:08:09", L"07:08:09"},
        {"object id", Parsed<ObjectId>, L"42,Документ", L"42,Документ"},
        {"object id without number", Parsed<ObjectId>, L"null,a", L"null,a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.parse(c.text), c.expected);
    }
}

// Callers can catch one exception type for unreadable text, whichever of the four date and time
// types was asked for.
TEST(ScalarFieldValueTest, RefusedDateTextsAreDeStringifyErrors) {
    EXPECT_THROW(NullValue<Date>().FromString(L"понедельник"), DeStringifyError);
    EXPECT_THROW(NullValue<Time>().FromString(L"99:99:99x"), DeStringifyError);
    EXPECT_THROW(NullValue<DateTime>().FromString(L"завтра"), DeStringifyError);
    EXPECT_THROW(NullValue<TimeInterval>().FromString(L"сутки"), DeStringifyError);
}

// Content reads the stored object without asking for a present value, so it shows what a null
// value carries inside. The default date and date-time are large marker numbers and not zero; the
// date-time ticks are one below the largest signed 64-bit number.
TEST(ScalarFieldValueTest, DefaultContentsOfValuesMadeWithoutOne) {
    EXPECT_EQ(NullValue<Date>().Content().DayNumber(), 0xFFFFFFFEu);
    EXPECT_EQ(NullValue<DateTime>().Content().Ticks(), 0x7FFFFFFFFFFFFFFE);
    EXPECT_TRUE(NullValue<boost::uuids::uuid>().Content().is_nil());
    EXPECT_EQ(NullValue<Decimal>().Content().ToString(), L"0.00");
    EXPECT_EQ(NullValue<void*>().Content(), nullptr);
    EXPECT_EQ(NullValue<TriFlags>().Content().Bits(), 0u);
}

// The second value is compared with the first, not with the input text, so the written form may
// differ from what was typed as long as it reads back to the same length. The input is 86400 +
// 7200 + 180 + 4.5 = 93784.5 seconds.
TEST(ScalarFieldValueTest, TimeIntervalTextReadsBack) {
    FieldValue<TimeInterval> value = NullValue<TimeInterval>();
    value.FromString(L"P1DT2H3M4.5S");
    const std::wstring text = value.ToString();
    FieldValue<TimeInterval> again = NullValue<TimeInterval>();
    again.FromString(StringView(text));
    EXPECT_TRUE(value.IsEqual(again));
    EXPECT_EQ(value.Value().TotalMicroseconds(), again.Value().TotalMicroseconds());
}

// ToString gives the word, while WriteTo obeys the flags of the stream: one character by default,
// four with boolalpha.
TEST(ScalarFieldValueTest, BoolTextAndStreamFormsDiffer) {
    FieldValue<bool> value(true, false, false);
    EXPECT_EQ(value.ToString(), L"true");
    std::ostringstream out;
    EXPECT_EQ(value.WriteTo(out), 1);
    EXPECT_EQ(out.str(), "1");
    std::ostringstream alpha;
    alpha << std::boolalpha;
    EXPECT_EQ(value.WriteTo(alpha), 4);
}

// For flags, setting null depends on the state before: a present or not-set value ends up present
// with all 32 flags undetermined, and a value that is already null stays null.
TEST(ScalarFieldValueTest, FlagsSetNullLeavesAPresentValueWithEveryFlagUndetermined) {
    TriFlags flags;
    flags.Set(3, true);
    FieldValue<TriFlags> present(flags, false, false);
    present.FromString(L"null");
    EXPECT_TRUE(present.HasValue());
    EXPECT_EQ(present.ToString(), std::wstring(32, L'?'));

    FieldValue<TriFlags> notSet(field_state::Make(field_state::kNotSet, false, false));
    notSet.SetNull();
    EXPECT_TRUE(notSet.HasValue());

    FieldValue<TriFlags> null = NullValue<TriFlags>();
    null.SetNull();
    EXPECT_FALSE(null.HasValue());

    // Although null would only make the flags undetermined, a value that may not be null still
    // refuses it.
    FieldValue<TriFlags> notNullable(flags, true, false);
    EXPECT_EQ(ThrownMessage<FieldNotNullableException>([&] { notNullable.FromString(L"null"); }),
              L"Поле нельзя задать NULL-значением!");
}

// The value becomes present before its text has been accepted, so a refused text does not leave it
// null as it was.
TEST(ScalarFieldValueTest, DecimalParsesInPlaceAndStaysPresentOnARefusedText) {
    FieldValue<Decimal> value = NullValue<Decimal>();
    EXPECT_THROW(value.FromString(L"abc"), Exception);
    EXPECT_TRUE(value.HasValue());
    // The failed parse has left the default content, which now counts as a real value of 0.00.
    EXPECT_EQ(value.ToString(), L"0.00");

    value.FromString(L"12.5");
    EXPECT_EQ(value.Value(), Decimal(StringView(L"12.5"), 2));

    // The text is invalid as well, yet the error is about writing: the writability check comes
    // before parsing.
    FieldValue<Decimal> readOnly(Decimal(StringView(L"1"), 2), false, true);
    EXPECT_EQ(ThrownMessage<FieldNotWritableException>([&] { readOnly.FromString(L"abc"); }),
              L"Запрещена запись данных в поле!");
}

// The braces set all 16 bytes to zero before the first is changed, so two such ids differ in the
// first byte alone.
boost::uuids::uuid UuidStartingWith(unsigned char first) {
    boost::uuids::uuid id{};
    id.data[0] = first;
    return id;
}

TEST(ScalarFieldValueTest, OrderingPerContentType) {
    struct Case {
        const char* name;
        std::function<bool()> less;
        bool expected;
    };
    // NaN makes every ordered comparison false, so both directions are in the table.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The zeros passed to the constructors are the two false flags. Bytes of a uuid compare as
    // unsigned: as a signed byte 0x80 would be -128 and come before 0x7F. Enums compare as signed,
    // so -1 precedes 0. For object ids the name decides before the number, so ("b", 1) is not less
    // than ("a", 2).
    const Case cases[] = {
        {"bool false before true",
         [] { return FieldValue<bool>(false, 0, 0).IsLess(FieldValue<bool>(true, 0, 0)); }, true},
        {"uuid 0x7F before 0x80",
         [] {
             return FieldValue<boost::uuids::uuid>(UuidStartingWith(0x7F), 0, 0)
                 .IsLess(FieldValue<boost::uuids::uuid>(UuidStartingWith(0x80), 0, 0));
         },
         true},
        {"NaN not before a number",
         [&] { return FieldValue<double>(nan, 0, 0).IsLess(FieldValue<double>(1.0, 0, 0)); },
         false},
        {"number not before NaN",
         [&] { return FieldValue<double>(1.0, 0, 0).IsLess(FieldValue<double>(nan, 0, 0)); },
         false},
        {"enum signed",
         [] { return FieldValue<EnumInfo>(-1, 0, 0).IsLess(FieldValue<EnumInfo>(0, 0, 0)); }, true},
        {"date",
         [] {
             return FieldValue<Date>(Date(2020, 1, 1), 0, 0)
                 .IsLess(FieldValue<Date>(Date(2021, 1, 1), 0, 0));
         },
         true},
        {"object id by name first",
         [] {
             return FieldValue<ObjectId>(ObjectId(L"b", 1L), 0, 0)
                 .IsLess(FieldValue<ObjectId>(ObjectId(L"a", 2L), 0, 0));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.less(), c.expected);
    }
}

// These types can be compared for equality but have no order; for masks even a comparison with
// itself throws.
TEST(ScalarFieldValueTest, PointersAndMasksRefuseOrdering) {
    int target = 0;
    FieldValue<void*> a(&target, false, false);
    FieldValue<void*> b(nullptr, false, false);
    EXPECT_EQ(ThrownMessage([&] { a.IsLess(b); }), L"No comparison supported for this field type");
    FieldValue<FlagsMask> m(FlagsMask(), false, false);
    EXPECT_EQ(ThrownMessage([&] { m.IsLess(m); }), L"No comparison supported for this field type");
    EXPECT_TRUE(a.IsEqual(FieldValue<void*>(&target, false, false)));
}

// Values that compare equal must hash equally even if they are stored differently, as with signed
// zeros and decimals of different scale.
TEST(ScalarFieldValueTest, EqualValuesHashEquallyAndNaNEqualsNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FieldValue<double> notANumber(nan, false, false);
    // The same object is on both sides, so equality must really compare the numbers and not stop
    // early at equal addresses.
    EXPECT_FALSE(notANumber.IsEqual(notANumber));
    FieldValue<double> zero(0.0, false, false);
    // The two zeros compare equal although their sign bits differ, so a hash over the raw bytes
    // alone would break the rule.
    FieldValue<double> negativeZero(-0.0, false, false);
    EXPECT_TRUE(zero.IsEqual(negativeZero));
    EXPECT_EQ(zero.Hash(), negativeZero.Hash());

    // 1.5 with one decimal place and 1.50 with two are the same number, so the scale must not
    // influence the hash.
    FieldValue<Decimal> scaled(Decimal(StringView(L"1.5"), 1), false, false);
    FieldValue<Decimal> rescaled(Decimal(StringView(L"1.50"), 2), false, false);
    EXPECT_TRUE(scaled.IsEqual(rescaled));
    EXPECT_EQ(scaled.Hash(), rescaled.Hash());

    FieldValue<ObjectId> id(ObjectId(L"a", 1L), false, false);
    EXPECT_EQ(id.Hash(), FieldValue<ObjectId>(ObjectId(L"a", 1L), false, false).Hash());
}

TEST(ScalarFieldValueTest, StreamsRoundTripThroughNarrowAndWideReads) {
    boost::uuids::uuid id{};
    // Every byte gets a different number, so bytes that were swapped or dropped on the way would
    // be noticed.
    for (unsigned char i = 0; i < 16; ++i) id.data[i] = i;
    FieldValue<boost::uuids::uuid> source(id, false, false);
    std::stringstream narrow;
    // The text has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(source.WriteTo(narrow), 36);
    FieldValue<boost::uuids::uuid> target = NullValue<boost::uuids::uuid>();
    target.ReadFrom(narrow);
    EXPECT_TRUE(target.IsEqual(source));

    // The target starts as null, and the number is read from a wide stream straight into the
    // enum's content.
    FieldValue<EnumInfo> enumValue = NullValue<EnumInfo>();
    std::wistringstream wide(L"12");
    enumValue.ReadFrom(wide);
    EXPECT_EQ(static_cast<int>(enumValue.Content()), 12);

    // Checks the result through the text form, which also shows that the minus sign survives the
    // wide read.
    FieldValue<LinkInfo> link = NullValue<LinkInfo>();
    std::wistringstream wideLink(L"-5");
    link.ReadFrom(wideLink);
    EXPECT_EQ(link.ToString(), L"-5");
}

}  // namespace
}  // namespace ovra
