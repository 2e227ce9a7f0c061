// Appending to array fields, from another field or from an enumerator.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/test_field_values.h"
#include "base/records/fld_format.h"

namespace ovra {
namespace {

using fields_test::Holding;
using fields_test::ThrownMessage;

// Yields the values of a vector, counting how many were read.
template <class T>
class VectorEnumerator : public IEnumerator<T> {
public:
    explicit VectorEnumerator(std::vector<T> values) : values_(std::move(values)) {}
    // index_ is one past the current element, so MoveNext has to succeed once before the first
    // read.
    T GetCurrent() const override { return values_[index_ - 1]; }
    // The increment sits in the condition: it runs while elements remain, and its comparison then
    // holds. At the end index_ stays put and the result is false.
    bool MoveNext() override { return index_ < values_.size() && ++index_ > 0; }

private:
    std::vector<T> values_;
    std::size_t index_ = 0;
};

TEST(FieldAppendTest, AppendingAnotherField) {
    // expected holds the resulting text, the word mismatch for a type error, or the full message
    // of another error.
    struct Case {
        const char* name;
        int type;
        const wchar_t* value;
        int otherType;
        const wchar_t* other;
        std::wstring expected;
    };
    // A null target goes through assignment, so it can still refuse: a null real array does not
    // take integers. A null source passes even when the types differ.
    const Case cases[] = {
        {"null other changes nothing", 11, L"a", 11, nullptr, L"a"},
        {"null other of another type changes nothing", 36, L"1", 11, nullptr, L"1"},
        {"null text field is assigned", 11, nullptr, 11, L"b", L"b"},
        {"text field refuses", 11, L"a", 11, L"b",
         L"IField::Append is not supported for fields of type строка"},
        {"16-bit to 64-bit", 36, L"1", 38, L"2,null", L"1,2,null"},
        {"reals to integers", 36, L"1", 47, L"2", L"mismatch"},
        {"null array is assigned", 36, nullptr, 38, L"3,4", L"3,4"},
        {"null array of another family refuses", 47, nullptr, 36, L"3,4", L"mismatch"},
        {"texts", 37, L"\"a\"", 37, L"null,\"b\"", L"\"a\",null,\"b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Field field = Holding(FieldType(c.type), c.value);
        const Field other = Holding(FieldType(c.otherType), c.other);
        try {
            field.Append(other);
            EXPECT_EQ(field.ToString(), c.expected);
        } catch (const FieldTypeMismatchException&) {
            // The type error has its own handler, so its rows need just a short word and not the
            // whole message.
            EXPECT_EQ(L"mismatch", c.expected);
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage(), c.expected);
            // A refused append leaves the starting value in place.
            EXPECT_EQ(field.ToString(), c.value);
        }
    }
    Field self = Holding(ftINT64_ARRAY, L"1,null");
    self.Append(self);
    EXPECT_EQ(self.ToString(), L"1,null,1,null");
    // A source without a value object does not count as null, so it throws instead of being
    // skipped.
    EXPECT_THROW(Holding(ftINT64_ARRAY, L"1").Append(Field()), InterfaceNotInitializedException);
}

TEST(FieldAppendTest, AppendingFromAnEnumerator) {
    Field empty(ftINT16_ARRAY, false);
    VectorEnumerator<long> nothing({});
    // Appending no elements still turns a null field into an empty array, which contains a value.
    empty.AppendByEnumerator(nothing, std::nullopt);
    EXPECT_TRUE(empty.ContainsValue());
    EXPECT_EQ(empty.ToString(), L"");

    VectorEnumerator<long> wide({70000L, -1L});
    // The second argument does not limit the append: 1 is passed and both values arrive.
    empty.AppendByEnumerator(wide, 1UL);
    EXPECT_EQ(empty.ToString(), L"70000,-1");
    // The 16-bit array field keeps 70000 as it is; the range is checked when it is read as short.
    EXPECT_THROW(empty.To<OptArray<short>>(), Exception);

    Field texts(ftSTRING_ARRAY, false);
    // An empty optional becomes a null element, for boost::optional here and std::optional further
    // down.
    VectorEnumerator<boost::optional<std::wstring>> optional({std::wstring(L"a"), boost::none});
    texts.AppendByEnumerator(optional, 10UL);
    EXPECT_EQ(texts.ToString(), L"\"a\",null");
    VectorEnumerator<StringView> views({StringView(L"b")});
    texts.AppendByEnumerator(views, std::nullopt);
    EXPECT_EQ(texts.ToString(), L"\"a\",null,\"b\"");

    Field reals = Holding(ftFLOAT_ARRAY, L"1");
    VectorEnumerator<std::optional<float>> floats({0.5f, std::nullopt});
    reals.AppendByEnumerator(floats, std::nullopt);
    EXPECT_EQ(reals.ToString(), L"1,0.5,null");

    // Enumerated integers are not converted for a real array; the element family has to match.
    VectorEnumerator<int> wrongFamily({1});
    EXPECT_THROW(reals.AppendByEnumerator(wrongFamily, std::nullopt), FieldTypeMismatchException);
}

TEST(FieldAppendTest, MoneyAndReadOnlyFields) {
    FldFormat money(L"Суммы", ftMONEY_ARRAY, 0);
    money.SetPrecision(2);
    Field amounts(money, nullptr, nullptr);
    // The first append fills a null field, and the format's precision of 2 rounds 1.234 to 1.23.
    VectorEnumerator<Decimal> first({Decimal(StringView(L"1.234"), 3)});
    amounts.AppendByEnumerator(first, std::nullopt);
    EXPECT_EQ(amounts.ToString(), L"1.23");
    // The field now holds a value, and the appended 5.678 keeps its three digits.
    VectorEnumerator<Decimal> second({Decimal(StringView(L"5.678"), 3)});
    amounts.AppendByEnumerator(second, std::nullopt);
    EXPECT_EQ(amounts.ToString(), L"1.23,5.678");

    // This format flag makes the field refuse writes while it is null.
    FldFormat readOnly(L"Числа", ftINT64_ARRAY, 1u << 4);
    Field null(readOnly, nullptr, nullptr);
    VectorEnumerator<long> one({1L});
    EXPECT_THROW(null.AppendByEnumerator(one, std::nullopt), FieldNotWritableException);
    const OptArray<long> start{2L};
    // Starting with a value passed to the constructor, the same format lets elements be added to
    // the existing array.
    Field holding(readOnly, nullptr, &start);
    VectorEnumerator<long> more({3L});
    holding.AppendByEnumerator(more, std::nullopt);
    EXPECT_EQ(holding.ToString(), L"2,3");
}

}  // namespace
}  // namespace ovra
