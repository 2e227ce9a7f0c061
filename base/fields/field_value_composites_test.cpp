// Dynamic values, RPC files, sorting lists and navigation results as field values.
#include <gtest/gtest.h>

#include <sstream>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/values/hash_table.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;
using SortingList = std::vector<dbi::ColumnSortParameters>;

// Builds field values directly and through Field, then checks how text, streams, equality and
// hashing treat contents that are no plain scalar. The tests mostly start from the null value made
// by this helper or from a present one, change it, and look at the state and the content
// separately, since a value can be present while its content is empty. Order matters within a
// test: stream positions and earlier writes carry over to later checks. Refusals are checked by
// exception type or by exact message.
template <class T>
FieldValue<T> Null() {
    // The two flags stand for not-nullable and read-only; both are off, so a test may write the
    // value and set it to null again.
    return FieldValue<T>(field_state::Make(field_state::kNull, false, false));
}

TEST(CompositeFieldValueTest, DynamicValuesReadJsonAndTakeNullAsTheNullState) {
    auto value = Null<AnyValue>();
    value.FromString(L"{\"a\":[1,2.5]}");
    EXPECT_EQ(value.ToString(), L"{\"a\":[1,2.5]}");
    value.FromString(L"null");
    EXPECT_FALSE(value.HasValue());
    // A text that fails to parse must not change the state: the value was null before the call and
    // is still null after it.
    EXPECT_THROW(value.FromString(L"{bad"), DeStringifyError);
    EXPECT_FALSE(value.HasValue());

    // Presence lives in the state, not in the content. An empty AnyValue passed to the constructor
    // is a present value, unlike the null state that the text "null" led to above.
    FieldValue<AnyValue> holdsNull(AnyValue(), false, false);
    EXPECT_TRUE(holdsNull.HasValue());
    // An integer 1 and a floating 1.0 count as equal contents, so equality looks at the number and
    // not at its stored type.
    EXPECT_TRUE(FieldValue<AnyValue>(AnyValue(1L), 0, 0)
                    .IsEqual(FieldValue<AnyValue>(AnyValue(1.0), 0, 0)));
    // Hash mixes the state with the content's hash. Both values have the same state, so this holds
    // only if 1L and 1.0 hash alike, which their equality demands.
    EXPECT_EQ(FieldValue<AnyValue>(AnyValue(1L), 0, 0).Hash(),
              FieldValue<AnyValue>(AnyValue(1.0), 0, 0).Hash());
    EXPECT_TRUE(
        FieldValue<AnyValue>(AnyValue(1L), 0, 0).IsLess(FieldValue<AnyValue>(AnyValue(2L), 0, 0)));
}

TEST(CompositeFieldValueTest, FilesShareTheirStreamAndRefuseText) {
    auto value = Null<RpcFile>();
    // Even "null" is refused, so text cannot be used to empty a file value; the usual null check
    // of FromString is not reached.
    for (const wchar_t* text : {L"null", L"x"}) {
        EXPECT_EQ(ThrownMessage([&] { value.FromString(StringView(text)); }),
                  L"Метод FieldValue<RpcFile>::FromString запрещен.");
    }
    EXPECT_FALSE(value.HasValue());

    std::istringstream in("12345");
    value.ReadFrom(in);
    // The text gives the size in bytes, 5 for "12345", and never the data itself.
    EXPECT_EQ(value.ToString(), L"Файл размером 5 байт");
    EXPECT_EQ(value.Content().ContentType(), L"application/octet-stream");

    auto copy = Null<RpcFile>();
    // Assign takes over the state and copies the content, but copying an RpcFile does not
    // duplicate its bytes.
    copy.Assign(value);
    EXPECT_TRUE(copy.IsEqual(value));
    std::ostringstream out;
    // The result is the number of bytes written. The write moves the read position of the file's
    // stream, which decides the result of the last write below.
    EXPECT_EQ(copy.WriteTo(out), 5);
    EXPECT_EQ(out.str(), "12345");
    // The stream is shared: the original has been read to its end too.
    std::ostringstream rest;
    EXPECT_EQ(value.WriteTo(rest), 0);

    // Same five bytes, but read into a file of its own. The values differ, so equality does not
    // compare the data.
    std::istringstream other("12345");
    auto separate = Null<RpcFile>();
    separate.ReadFrom(other);
    EXPECT_FALSE(separate.IsEqual(value));
    EXPECT_EQ(FieldValue<RpcFile>(RpcFile(), 0, 0).ToString(), L"Файл размером 0 байт");
    // Files have no order, so even comparing a value with itself throws.
    EXPECT_EQ(ThrownMessage([&] { value.IsLess(value); }),
              L"No comparison supported for this field type");
}

TEST(CompositeFieldValueTest, SortingListsCompareFlagsOnlyAndCarryNothingOnStreams) {
    // In each entry the second member is printed as o and the third as l. The lists a and b differ
    // in their column names alone; their flags match entry by entry, so they must be equal and
    // hash alike.
    const FieldValue<SortingList> a(SortingList{{L"Дата", 1, 0}, {L"Имя", 0, 1}}, false, false);
    const FieldValue<SortingList> b(SortingList{{L"Код", 1, 0}, {L"Тип", 0, 1}}, false, false);
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_FALSE(a.IsEqual(FieldValue<SortingList>(SortingList{{L"Дата", 1, 1}}, false, false)));
    EXPECT_EQ(a.ToString(), L"[{ l:false, n:\"Дата\", o:true }, { l:true, n:\"Имя\", o:false }]");
    EXPECT_EQ(FieldValue<SortingList>(SortingList(), 0, 0).ToString(), L"[]");

    std::ostringstream out;
    EXPECT_EQ(a.WriteTo(out), 0);
    EXPECT_TRUE(out.str().empty());
    // A present list writes nothing and returns 0, yet a null one still throws: the check for a
    // value is kept although there is no output.
    EXPECT_THROW(Null<SortingList>().WriteTo(out), FieldReadNullException);
    EXPECT_EQ(ThrownMessage([] { Null<SortingList>().FromString(L"null"); }),
              L"Метод FieldValue<SortingList>::FromString запрещен.");

    // Starts with one entry so that the emptying done by ReadFrom can be seen.
    FieldValue<SortingList> read(SortingList{{L"x", 1, 1}}, false, false);
    std::istringstream in("ignored");
    read.ReadFrom(in);
    EXPECT_TRUE(read.Content().empty());
    // Position 0 shows that the list was emptied without taking a character from the stream.
    EXPECT_EQ(in.tellg(), 0);
}

TEST(CompositeFieldValueTest, NavigationResultsHaveAnEmptyText) {
    auto value = Null<dbi::NavigationResult>();
    // The text is not kept, but any text other than the null text makes the value present.
    value.FromString(L"anything");
    EXPECT_TRUE(value.HasValue());
    // A present result gives an empty text, while a value without content would give "null"; the
    // two stay distinguishable.
    EXPECT_EQ(value.ToString(), L"");
    std::ostringstream out;
    EXPECT_EQ(value.WriteTo(out), 0);
    value.FromString(L"null");
    EXPECT_FALSE(value.HasValue());
    std::wistringstream wide(L"x");
    // The wide read brings the value back from null to present.
    value.ReadFrom(wide);
    EXPECT_TRUE(value.HasValue());
}

TEST(CompositeFieldValueTest, FieldSettersOfCompositeValues) {
    Field dynamic(ftANY_VALUE, false);
    // The dynamic field accepts a different type at each Set, and its text follows the latest one:
    // true, 5, 0.5, then the JSON of the table.
    dynamic.Set(true);
    EXPECT_EQ(dynamic.ToString(), L"true");
    dynamic.Set(5);
    EXPECT_EQ(dynamic.ToString(), L"5");
    dynamic.Set(0.5);
    EXPECT_EQ(dynamic.ToString(), L"0.5");
    const HashTable table(HashTable::Entry(L"k", AnyValue(1L)));
    dynamic.Set(table);
    EXPECT_EQ(dynamic.ToString(), L"{\"k\":1}");

    Field file(ftRPC_FILE, false);
    file.Set(RpcFile());
    EXPECT_EQ(file.ToString(), L"Файл размером 0 байт");
    Field sorting(ftSORTING_LIST, true);
    sorting.Set(SortingList{{L"a", 0, 0}});
    EXPECT_EQ(sorting.To<SortingList>().size(), 1u);
    Field result(ftNAVIGATION_RESULT, false);
    result.Set(dbi::NavigationResult());
    EXPECT_TRUE(result.ContainsValue());
    // Unlike the dynamic field, a navigation field takes no other content type; a sorting list is
    // refused, not converted.
    EXPECT_THROW(result.Set(SortingList()), FieldTypeMismatchException);

    // A field of another type reads its value from the file's data.
    RpcFile data;
    // Three bytes, one per letter in Windows-1251, become three wide characters in the string
    // field.
    std::istringstream bytes("\xEF\xF0\xE8");
    bytes >> data;
    Field text(ftSTRING, false);
    text.Set(data);
    EXPECT_EQ(text.ToString(), L"при");
}

}  // namespace
}  // namespace ovra
