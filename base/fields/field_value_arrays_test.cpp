// The array value objects: their text forms (absent elements, "null", quoting), element-wise
// comparison, ordering and sorting.
#include <gtest/gtest.h>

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
using Longs = FieldValue<OptArray<long>>;
using Texts = FieldValue<OptArray<std::wstring>>;
// Converts to an empty optional, so element lists can mix it with values, as in {-1L, kAbsent,
// 3L}.
const boost::none_t kAbsent = boost::none;

// Builds a present, nullable value around the elements; E must be named when the argument is a
// braced list, because nothing can be deduced from one.
template <class E>
FieldValue<OptArray<E>> Holding(OptArray<E> elements, bool read_only = false) {
    return FieldValue<OptArray<E>>(elements, false, read_only);
}

// Null comes from the state word here, not from the empty content: this value prints "null", while
// a present empty array prints "".
template <class E>
FieldValue<OptArray<E>> NullArray() {
    return FieldValue<OptArray<E>>(field_state::Make(field_state::kNull, false, false));
}

// Reads the text into a null array value and answers its text and state: "null" when the
// value ends up null, the refusal's message after "error: ".
template <class E>
std::wstring ReadBack(const wchar_t* text) {
    auto value = NullArray<E>();
    try {
        value.FromString(StringView(text));
    } catch (const DeStringifyError& e) {
        return L"error: " + e.ErrorMessage();
    }
    // The element count separates results that share a text: a null value gives "null (0)", an
    // array of one absent element "null (1)".
    return value.ToString() + L" (" +
           std::to_wstring(value.HasValue() ? value.Content().size() : 0) + L")";
}

TEST(ArrayFieldValueTest, TextFormsRead) {
    struct Case {
        const char* name;
        // Type-erased so that one table can hold ReadBack instances of different element types.
        std::function<std::wstring(const wchar_t*)> read;
        const wchar_t* text;
        std::wstring expected;
    };
    // The whole text "null" is taken as a null value before any splitting, and only in lower case:
    // "NULL" reaches the array parser and becomes one absent element. In non-text arrays a piece
    // is tested for a leading n or N before it is trimmed, so " null" goes on to the number
    // parser, whose message shows it already trimmed. Text arrays differ: they accept blanks
    // around null and a trailing comma, which number arrays refuse as an empty piece.
    const Case cases[] = {
        {"null is a null value", ReadBack<long>, L"null", L"null (0)"},
        {"upper-case NULL is one absent element", ReadBack<long>, L"NULL", L"null (1)"},
        {"empty text is the empty array", ReadBack<long>, L"", L" (0)"},
        {"two absent elements", ReadBack<long>, L"null,null", L"null,null (2)"},
        {"any word beginning with n is absent", ReadBack<long>, L"nothing,5,N", L"null,5,null (3)"},
        {"pieces are trimmed", ReadBack<long>, L"1, 2 ,3", L"1,2,3 (3)"},
        {"blank before null is a number", ReadBack<long>, L"1, null",
         L"error: Строка \"null\" не может быть преобразована в Int64"},
        {"two commas", ReadBack<long>, L"1,,2",
         L"error: Строка \"\" не может быть преобразована в Int64"},
        {"leading comma", ReadBack<long>, L",1",
         L"error: Строка \"\" не может быть преобразована в Int64"},
        {"trailing comma", ReadBack<long>, L"1,",
         L"error: Строка \"\" не может быть преобразована в Int64"},
        {"bool pieces", ReadBack<bool>, L"t,0,F,1,nope", L"true,false,false,true,null (5)"},
        {"doubles", ReadBack<double>, L"0.5,-1e+20", L"0.5,-1e+20 (2)"},
        {"texts", ReadBack<std::wstring>, L"\"a\" , null,\"b\",", L"\"a\",null,\"b\" (3)"},
        {"text with escaped quote keeps the backslash", ReadBack<std::wstring>, L"\"a\\\"b\"",
         L"\"a\\\"b\" (1)"},
        {"text with comma inside quotes", ReadBack<std::wstring>, L"\"a,b\"", L"\"a,b\" (1)"},
        {"unquoted word", ReadBack<std::wstring>, L"abc",
         L"error: Строка \"abc\" не может быть преобразована в массив строк"},
        {"missing closing quote", ReadBack<std::wstring>, L"\"abc",
         L"error: Строка \"\"abc\" не может быть преобразована в массив строк"},
        {"uuids", ReadBack<boost::uuids::uuid>, L"00000000-0000-0000-0000-00000000000A,n",
         L"00000000-0000-0000-0000-00000000000a,null (2)"},
        {"dates", ReadBack<Date>, L"2024-01-02,null", L"2024-01-02,null (2)"},
        {"money", ReadBack<Decimal>, L"1.5,null", L"1.50,null (2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(c.text), c.expected);
    }
}

// Whichever parser an element type uses, its failure has to surface as the same exception. In the
// four comma-separated texts the bad piece comes second, so a good first element does not rescue
// the text.
TEST(ArrayFieldValueTest, ElementFailuresOfEveryElementTypeAreDeStringifyErrors) {
    EXPECT_THROW(NullArray<boost::uuids::uuid>().FromString(L"1234"), DeStringifyError);
    // Only a piece whose very first character is n is absent; " null" is a date to parse.
    EXPECT_THROW(NullArray<Date>().FromString(L"2024-01-02, null"), DeStringifyError);
    EXPECT_THROW(NullArray<Decimal>().FromString(L"1,x"), DeStringifyError);
    EXPECT_THROW(NullArray<TimeInterval>().FromString(L"P1D,сутки"), DeStringifyError);
    EXPECT_THROW(NullArray<double>().FromString(L"1.5,abc"), DeStringifyError);
}

// Null and an array of one absent element share the text "null", while the empty array writes
// nothing; the text alone cannot tell the first two apart.
TEST(ArrayFieldValueTest, TextFormsWrite) {
    EXPECT_EQ(NullArray<long>().ToString(), L"null");
    EXPECT_EQ(Holding<long>({}).ToString(), L"");
    EXPECT_EQ(Holding<long>({kAbsent}).ToString(), L"null");
    EXPECT_EQ(Holding<long>({-1L, kAbsent, 3L}).ToString(), L"-1,null,3");
    // Texts are written as they are, quotes inside included.
    EXPECT_EQ(Holding<std::wstring>({std::wstring(L"a\"b"), kAbsent}).ToString(), L"\"a\"b\",null");
    EXPECT_EQ(Holding<bool>({true, false}).ToString(), L"true,false");
}

// The one-element case does not survive a round trip: {absent} writes "null", which FromString
// takes as the null value. Two absent elements do survive, since "null,null" is not that word.
TEST(ArrayFieldValueTest, OneAbsentElementReadsBackAsNull) {
    auto value = NullArray<long>();
    value.FromString(StringView(Holding<long>({kAbsent}).ToString()));
    EXPECT_FALSE(value.HasValue());
}

// The read-only flag blocks both a new value and null, but with different exceptions, so callers
// can tell the two refusals apart.
TEST(ArrayFieldValueTest, RefusalsKeepValueAndState) {
    Longs readOnly = Holding<long>({1L}, true);
    EXPECT_EQ(ThrownMessage<FieldNotWritableException>([&] { readOnly.FromString(L"2"); }),
              L"Запрещена запись данных в поле!");
    // The value was built as nullable; being read-only is enough to get the not-nullable refusal.
    EXPECT_EQ(ThrownMessage<FieldNotNullableException>([&] { readOnly.FromString(L"null"); }),
              L"Поле нельзя задать NULL-значением!");
    // Parsing comes before the write check: bad text on a read-only value reports the text, not
    // the missing write access.
    EXPECT_THROW(readOnly.FromString(L"x"), DeStringifyError);
    EXPECT_EQ(readOnly.ToString(), L"1");
    std::ostringstream out;
    // Unlike ToString, which answers "null", writing a null value to a stream throws.
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { NullArray<long>().WriteTo(out); }),
              L"Чтение значения из пустого поля!");
}

TEST(ArrayFieldValueTest, StreamsCarryTheTextForm) {
    Longs value = Holding<long>({1L, kAbsent});
    std::stringstream bytes;
    // The result is the length written: "1,null" is six characters.
    EXPECT_EQ(value.WriteTo(bytes), 6);
    EXPECT_EQ(bytes.str(), "1,null");
    auto back = NullArray<long>();
    back.ReadFrom(bytes);
    // IsEqual compares state as well, so this also proves that reading turned the null value into
    // a present one.
    EXPECT_TRUE(back.IsEqual(value));

    Texts texts = NullArray<std::wstring>();
    // The blank after null ends the list, so "rest" does not become part of the value.
    std::wistringstream wide(L"\"x\",null rest");
    texts.ReadFrom(wide);
    EXPECT_EQ(texts.ToString(), L"\"x\",null");
}

TEST(ArrayFieldValueTest, EqualityIsElementWiseAfterTheStateRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Equal elements are not enough for IsEqual: the read-only bit differs. IsEqualValue looks at
    // the content alone.
    EXPECT_FALSE(Holding<long>({1L, 2L}, true).IsEqual(Holding<long>({1L, 2L})));
    EXPECT_TRUE(Holding<long>({1L, 2L}, true).IsEqualValue(Holding<long>({1L, 2L})));

    // SetNull changes the state and keeps the elements, which is why IsEqualValue still matches
    // the untouched array.
    Longs nulled = Holding<long>({1L, 2L});
    nulled.SetNull();
    EXPECT_TRUE(nulled.IsEqualValue(Holding<long>({1L, 2L})));
    EXPECT_FALSE(nulled.IsEqual(Holding<long>({1L, 2L})));

    // NaN differs from itself, so even a direct copy of the array compares unequal.
    auto withNan = Holding<double>({nan});
    EXPECT_FALSE(withNan.IsEqual(FieldValue<OptArray<double>>(withNan)));
    // The two zeros compare equal though their bits differ, so their hashes must agree or equal
    // arrays would land in different buckets.
    EXPECT_TRUE(Holding<double>({0.0}).IsEqual(Holding<double>({-0.0})));
    EXPECT_EQ(Holding<double>({0.0}).Hash(), Holding<double>({-0.0}).Hash());

    EXPECT_FALSE(Holding<long>({1L}).IsEqual(Holding<long>({1L, kAbsent})));
    EXPECT_FALSE(Holding<long>({kAbsent}).IsEqual(Holding<long>({0L})));
    EXPECT_TRUE(Holding<long>({kAbsent, 3L}).IsEqual(Holding<long>({kAbsent, 3L})));
    EXPECT_EQ(Holding<long>({kAbsent, 3L}).Hash(), Holding<long>({kAbsent, 3L}).Hash());
    // A different element type is an error rather than "not equal", even when both arrays are
    // empty.
    EXPECT_THROW(Holding<long>({}).IsEqual(Holding<double>({})), std::bad_cast);
}

TEST(ArrayFieldValueTest, OrderingIsLexicographicWithAbsentFirst) {
    struct Case {
        OptArray<long> a, b;
        bool less;
    };
    // The first differing position decides: {2} is not less than {1, 5}, although it is shorter.
    // Length counts only when the common part ties, as with {1} and {1, 0}. Absent sorts below 0,
    // yet {} still comes before {absent}, being its prefix.
    const Case cases[] = {
        {{}, {kAbsent}, true},    {{kAbsent}, {0L}, true},       {{1L, 2L}, {1L, 3L}, true},
        {{1L}, {1L, 0L}, true},   {{2L}, {1L, 5L}, false},       {{1L, 2L}, {1L, 2L}, false},
        {{0L}, {kAbsent}, false}, {{kAbsent}, {kAbsent}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToWString(c.a) + L" < " + ToWString(c.b));
        EXPECT_EQ(Holding(c.a).IsLess(Holding(c.b)), c.less);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Neither NaN < 2 nor 2 < NaN holds, so the first position counts as a tie and 1 < 2 decides.
    EXPECT_TRUE(Holding<double>({nan, 1.0}).IsLess(Holding<double>({2.0, 2.0})));
    EXPECT_TRUE(Holding<std::wstring>({std::wstring(L"ab")})
                    .IsLess(Holding<std::wstring>({std::wstring(L"abc")})));
}

TEST(ArrayFieldValueTest, SortPutsAbsentFirstAndDropsRepeats) {
    struct Case {
        OptArray<long> input;
        bool unique;
        OptArray<long> expected;
    };
    // The five elements sort to absent, absent, 1, 3, 3. Dropping repeats then leaves absent, 1,
    // 3, because two absent elements count as equal; without it all five stay.
    const Case cases[] = {
        {{3L, kAbsent, 1L, 3L, kAbsent}, true, {kAbsent, 1L, 3L}},
        {{3L, kAbsent, 1L, 3L, kAbsent}, false, {kAbsent, kAbsent, 1L, 3L, 3L}},
        {{}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToWString(c.input));
        // Read-only and then null on purpose: Sort must reorder the content whatever the state
        // says.
        Longs value = Holding(c.input, true);
        value.SetNull();
        value.Sort(c.unique);
        EXPECT_EQ(ToWString(value.Content()), ToWString(c.expected));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN sorts last, giving 1, 2, 2, nan, nan; the repeated 2 is dropped, but both NaNs stay
    // because they never equal each other.
    auto reals = Holding<double>({nan, 2.0, nan, 1.0, 2.0});
    reals.Sort(true);
    EXPECT_EQ(reals.ToString(), L"1,2,nan,nan");
}

// Sort can be called on a value that is not an array; it leaves the content alone.
TEST(ArrayFieldValueTest, ScalarValuesIgnoreSort) {
    FieldValue<long> scalar(5, false, false);
    scalar.Sort(true);
    EXPECT_EQ(scalar.Value(), 5);
}

}  // namespace
}  // namespace ovra
