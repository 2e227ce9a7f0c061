/*
 * These tests write and read single cells of small record sets through the public calls, by column
 * index and by name. They cover the bounds checks and their messages, typed and text values, the
 * independence of copies, refused writes, the stream form, the copy of a whole row and the
 * difference between null and not set. Each test builds its own set, so they share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

TEST(RecordSetCellsTest, BoundsAreCheckedRowFirstThenColumn) {
    const RecordSet set = KeyedSet({1, 2, 3});
    struct Case {
        unsigned long row;
        unsigned long column;
        const wchar_t* message;
    };
    // Indexes count from 0, so row 3 of 3 and column 2 of 2 are the first ones outside. In the
    // second case both are wrong and the message speaks of the row, which shows that it is checked
    // first.
    const Case cases[] = {
        {3, 0, L"Выход за границы набора данных. Запрошена строка 3, всего строк 3"},
        {7, 9, L"Выход за границы набора данных. Запрошена строка 7, всего строк 3"},
        {0, 2, L"Выход за границы набора данных. Запрошен столбец 2, всего столбцов 2"},
    };
    for (const Case& c : cases) {
        const Thrown error =
            ThrownError<CheckBoundsException>([&] { set.Get<long>(c.row, c.column); });
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(error.message, c.message);
    }
    // Placeholders are numbered, so a text may use its arguments in any order: with 4 and 5, "%2%
    // из %1%" gives "5 из 4".
    const Thrown direct = ThrownError<CheckBoundsException>([] {
        detail::ThrowErrorFormat<CheckBoundsException>(StringView(L"%2% из %1%"), 4ul, 5ul);
    });
    EXPECT_EQ(direct.code, 0);
    EXPECT_EQ(direct.message, L"5 из 4");
    // The name is resolved before the row is looked at.
    EXPECT_EQ(ThrownMessage<FieldNameNotFoundException>([&] { set.Get<int>(99, L"nope"); }),
              L"Ошибка! Имя поля \"nope\" не найдено в формате записи!");
}

TEST(RecordSetCellsTest, TypedValuesGoInAndComeBack) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"flag"), ftBOOL, 0);
    format->Add(std::wstring(L"small"), ftINT32, 0);
    format->Add(std::wstring(L"real"), ftDOUBLE, 0);
    format->Add(std::wstring(L"text"), ftSTRING, 0);
    format->Add(std::wstring(L"when"), ftDATE, 0);
    format->Add(std::wstring(L"list"), ftINT64_ARRAY, 0);
    RecordSet set(format);
    // A cell can be written only in a row that exists, so the row is added before the first value.
    set.AddRow();
    set(0, 0ul, true);
    set(0, std::wstring(L"small"), 12);
    set(0, 2ul, 2.5);
    set(0, 3ul, L"привет");
    set(0, 4ul, Date(2024, 2, 29));
    set(0, 5ul, OptArray<long>{1L, boost::none, 3L});

    EXPECT_TRUE(set.Get<bool>(0, L"flag"));
    // The column holds a 32-bit integer, and the reads below ask for the same 12 as narrower and
    // wider types. For char that means the number 12, not the digits as text.
    EXPECT_EQ(set.Get<int>(0, 1ul), 12);
    EXPECT_EQ(set.Get<char>(0, L"small"), 12);
    EXPECT_EQ(set.Get<signed char>(0, 1ul), 12);
    EXPECT_EQ(set.Get<long>(0, L"small"), 12);
    EXPECT_EQ(set.Get<double>(0, L"real"), 2.5);
    EXPECT_EQ(set.GetRef<std::wstring>(0, L"text"), L"привет");
    EXPECT_EQ(set.Get<Date>(0, L"when"), Date(2024, 2, 29));
    EXPECT_TRUE(set.GetRef<OptArray<long>>(0, 5ul) == (OptArray<long>{1L, boost::none, 3L}));

    // Text is read as the column's type; another field is assigned with conversion.
    set(0, 1ul, std::wstring(L"40"));
    // The text "40" was parsed into the integer column, so it reads back as a number.
    EXPECT_EQ(set.Get<long>(0, 1ul), 40);
    const std::unique_ptr<IField> source = CreateField(ftINT64, false);
    source->Set(7L);
    set(0, 3ul, *source);
    // The source field holds the integer 7 and the column holds text, so the assignment had to
    // convert it to "7".
    EXPECT_EQ(set.Get<std::wstring>(0, 3ul), L"7");
    set(0, 3ul, nullptr);
    // Writing nullptr makes the cell null, not an empty string.
    EXPECT_TRUE(set.IsNull(0, L"text"));
}

TEST(RecordSetCellsTest, WritesChainAndStayInTheirOwnSet) {
    RecordSet set = KeyedSet({1});
    set.AddCol(L"note", ftSTRING, 0);
    // The copy is taken before the writes, so it must go on showing id 1 and a null note while
    // `set` moves on to 5 and "text".
    const RecordSet before(set);
    // Each write returns the set itself, which lets calls be chained; the address comparison below
    // shows that no copy came back.
    RecordSet& same = set(0, 0ul, 5L)(0, std::wstring(L"note"), L"text");
    EXPECT_EQ(&same, &set);
    EXPECT_EQ(set.Get<long>(0, 0ul), 5);
    EXPECT_EQ(set.Get<const std::wstring&>(0, L"note"), L"text");
    EXPECT_EQ(before.Get<long>(0, 0ul), 1);
    EXPECT_TRUE(before.IsNull(0, L"note"));
    // The null pointer is refused while the std::wstring is built from it, before any cell is
    // reached.
    EXPECT_THROW(set(0, std::wstring(L"note"), static_cast<const wchar_t*>(nullptr)),
                 std::logic_error);
    EXPECT_THROW(set.IsNull(0, L"nope"), FieldNameNotFoundException);
    // A default-made set has neither rows nor columns. It answers with the usual row error, as the
    // row is checked first.
    EXPECT_EQ(ThrownError<CheckBoundsException>([] { RecordSet().Get<int>(0, 0ul); }).message,
              L"Выход за границы набора данных. Запрошена строка 0, всего строк 0");
}

// Text that isn't a number and a value of an unfitting type are both refused by the integer
// column, and the 4 must survive each attempt.
TEST(RecordSetCellsTest, RefusedWriteLeavesTheCell) {
    RecordSet set = KeyedSet({4});
    EXPECT_ANY_THROW(set(0, 0ul, std::wstring(L"not a number")));
    EXPECT_EQ(set.Get<long>(0, 0ul), 4);
    EXPECT_ANY_THROW(set(0, 0ul, Date(2020, 1, 1)));
    EXPECT_EQ(set.Get<long>(0, 0ul), 4);
    set(0, 0ul, nullptr);
    // A typed read of a null cell throws instead of giving a default such as 0.
    EXPECT_THROW(set.Get<long>(0, 0ul), FieldReadNullException);
}

TEST(RecordSetCellsTest, StreamFormOfACell) {
    RecordSet set = KeyedSet({9});
    set(0, 1ul, nullptr);
    std::ostringstream out;
    // For a null cell the answer is false and the stream stays empty; the next call can therefore
    // reuse `out` for the id alone.
    EXPECT_FALSE(set.Get(0, L"name", out));
    EXPECT_TRUE(out.str().empty());
    EXPECT_TRUE(set.Get(0, 0ul, out));
    EXPECT_FALSE(out.str().empty());

    // What a cell writes, another cell of the type reads back.
    RecordSet other = KeyedSet({0});
    std::istringstream in(out.str());
    other(0ul, 0ul, in);
    // The second set started with 0, so the 9 can only have come through the stream.
    EXPECT_EQ(other.Get<long>(0, 0ul), 9);
}

TEST(RecordSetCellsTest, RowCopyNeedsEqualFieldFormats) {
    const RecordSet set = KeyedSet({1, 2});
    // The record gets its own format object. The copy needs formats that compare equal, not one
    // shared object.
    Record same(IdAndName());
    EXPECT_TRUE(set.Row(1, same));
    EXPECT_EQ(same[0ul].ToLong(), 2);
    EXPECT_EQ(same[1ul].ToString(), L"n2");

    auto swapped = CreateRecFormat();
    swapped->Add(std::wstring(L"name"), ftSTRING, 0);
    swapped->Add(std::wstring(L"id"), ftINT64, 0);
    Record other(std::move(swapped));
    // `other` has the same two fields in the opposite order. As the copy goes by position, this
    // must be refused and not matched by name.
    const Thrown error = ThrownError([&] { set.Row(0, other); });
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.message, L"Форматы записей не совпадают");
    // The format fits here, so what fails is row 2 of a set with rows 0 and 1.
    EXPECT_THROW(set.Row(2, same), CheckBoundsException);
}

TEST(RecordSetCellsTest, CellStatesTellNullFromNotSet) {
    auto format = CreateRecFormat();
    // The two columns differ in this flag argument. With 1 << 5 the new cell starts as not set;
    // with 0 it starts as set but null.
    format->Add(std::wstring(L"later"), ftINT64, 1 << 5);
    format->Add(std::wstring(L"plain"), ftINT64, 0);
    RecordSet set(format);
    set.AddRow();
    EXPECT_TRUE(set.IsUndefined(0, L"later"));
    EXPECT_FALSE(set.IsContainValue(0, 0ul));
    EXPECT_FALSE(set.IsUndefined(0, L"plain"));
    // `plain` is null and yet not undefined, so the two queries can't stand in for each other.
    EXPECT_TRUE(set.IsNull(0, L"plain"));
    set(0, 0ul, 1L);
    // One write moves the cell from not set to set with a value, and both queries have to follow.
    EXPECT_FALSE(set.IsUndefined(0, 0ul));
    EXPECT_TRUE(set.IsContainValue(0, L"later"));
}

}  // namespace
}  // namespace ovra
