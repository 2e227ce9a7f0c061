#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

TEST(RecordSetLookupTest, RowAccessIsBoundedAndPrivateToTheSet) {
    RecordSet set = KeyedSet({1, 2});
    const Thrown error = ThrownError<CheckBoundsException>([&] { set.Row(2); });
    EXPECT_EQ(error.message, L"Выход за границы набора данных. Запрошена строка 2, всего строк 2");
    EXPECT_EQ(RecordSet().Size(), 0u);

    const RecordSet copy(set);
    set.Row(1)[0ul].Set(20L);
    EXPECT_EQ(copy.Get<long>(1, 0ul), 2);
    EXPECT_EQ(set.Get<long>(1, 0ul), 20);
}

TEST(RecordSetLookupTest, KeyLookupErrors) {
    RecordSet unkeyed = KeyedSet({42});
    unkeyed.SetKeyName(L"");
    for (const auto& lookup : {std::function<void()>([&] { unkeyed.IndexByKey(42); }),
                               std::function<void()>([&] { unkeyed.TryFindIndexByKey(42); })}) {
        const Thrown error = ThrownError(lookup);
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.message, L"Поле ключа записи не задано для данной выборки.");
    }

    const RecordSet keyed = KeyedSet({1});
    struct Case {
        long key;
        const wchar_t* message;
    };
    const Case cases[] = {
        {42, L"Не найдена запись в выборке по указанному ключу: \"id\" = 42"},
        {-7, L"Не найдена запись в выборке по указанному ключу: \"id\" = -7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThrownMessage([&] { keyed.RowByKey(c.key); }), c.message);
        EXPECT_EQ(keyed.TryFindRowByKey(c.key), nullptr);
    }
    ASSERT_NE(keyed.TryFindRowByKey(1), nullptr);
    EXPECT_EQ((*keyed.TryFindRowByKey(1))[1ul].ToString(), L"n1");
}

TEST(RecordSetLookupTest, KeyLookupAfterTheKeyColumnWentAwayFindsNothing) {
    using Step = std::function<void(RecordSet&)>;
    struct Case {
        const char* name;
        Step drop_key;
    };
    const Case cases[] = {
        {"renamed", [](RecordSet& s) { s.RenameField(L"id", L"ID"); }},
        {"deleted", [](RecordSet& s) { s.DelCol(L"id"); }},
        {"migrated away",
         [](RecordSet& s) {
             auto names = CreateRecFormat();
             names->Add(std::wstring(L"name"), ftSTRING, 0);
             s.Migrate(names);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordSet set = KeyedSet({5, 7});
        c.drop_key(set);
        set.DelRows(0, 2);
        EXPECT_EQ(ThrownMessage([&] { set.RowByKey(7); }),
                  L"Не найдена запись в выборке по указанному ключу: \"id\" = 7");
        EXPECT_EQ(set.TryFindRowByKey(7), nullptr);
        EXPECT_EQ(std::as_const(set).TryFindRowByKey(5), nullptr);
    }
}

TEST(RecordSetLookupTest, RowByKeyChecksTheStoredPosition) {
    // An index entry past the last row, as a stale index would hold, is refused rather than
    // read.
    RecordSet set = KeyedSet({5});
    set.MutableImpl().keyIndex[7] = 3;
    const RecordSet& shared = set;
    EXPECT_THROW(set.RowByKey(7), std::out_of_range);
    EXPECT_THROW(shared.RowByKey(7), std::out_of_range);
    EXPECT_THROW(set.TryFindRowByKey(7), std::out_of_range);
    EXPECT_THROW(shared.TryFindRowByKey(7), std::out_of_range);
}

TEST(RecordSetLookupTest, RowByKeyAnswersTheRecordNowAtThePosition) {
    // The index remembers the record it last saw at each position. A copy of the set made its
    // own holds other records at the same positions, and a record may be put at a position
    // without the index knowing: the record now there is the answer.
    RecordSet set = KeyedSet({1, 2, 3});
    RecordSet copy(set);
    copy.RowByKey(2)[1ul].Set(StringView(L"copy"));
    EXPECT_EQ(set.Get<std::wstring>(1, 1ul), L"n2");
    EXPECT_EQ(copy.Get<std::wstring>(1, 1ul), L"copy");
    const RecordSet& reader = copy;
    EXPECT_EQ(&reader.RowByKey(2), &copy.Row(1));
    EXPECT_EQ(reader.TryFindRowByKey(2), &copy.Row(1));

    set.MutableImpl().EditRows()[2] = std::make_unique<Record>(set.Row(2));
    const RecordSet& own = set;
    EXPECT_EQ(&own.RowByKey(3), &set.Row(2));
    EXPECT_EQ(&set.RowByKey(3), &set.Row(2));
}

TEST(RecordSetLookupTest, RowByKeyAnswersThePositionTheIndexGivesAfterRowsMoved) {
    // Row 2's key is written behind the set's back, so the index keeps an entry for key 3 that
    // no row carries any more. After each change that moves, replaces or removes rows, the
    // row found by key 3 is the one at the position the index gives for it, or none past the
    // last row: never the record the entry saw there before.
    using Change = std::function<void(RecordSet&)>;
    struct Case {
        const char* name;
        Change change;
    };
    const auto newest = [](const Record& a, const Record& b) {
        return a[0ul].To<long>() > b[0ul].To<long>();
    };
    const Case cases[] = {
        {"row inserted before", [](RecordSet& s) { s.InsRow(0)[0ul].Set(9L); }},
        {"rows swapped", [](RecordSet& s) { s.SwapRows(0, 2); }},
        // As many changes as there are tags: the tag the entry was seen under comes round.
        {"rows swapped 65535 times",
         [](RecordSet& s) {
             for (int i = 0; i < 65535; ++i) s.SwapRows(0, 2);
         }},
        {"earlier row deleted", [](RecordSet& s) { s.DelRow(0); }},
        {"the row deleted", [](RecordSet& s) { s.DelRow(2); }},
        {"rows sorted", [&](RecordSet& s) { s.SortRowsFunc(newest); }},
        {"column inserted", [](RecordSet& s) { s.InsCol<long>(0, L"extra", 0); }},
        {"column deleted", [](RecordSet& s) { s.DelCol(L"name"); }},
        {"copy written",
         [](RecordSet& s) {
             const RecordSet copy(s);
             s.Row(0)[1ul].Set(StringView(L"own"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordSet set = KeyedSet({1, 2, 3});
        const RecordSet& reader = set;
        ASSERT_EQ(&reader.RowByKey(3), &set.Row(2));
        set.Row(2)[0ul].Set(30L);
        c.change(set);
        const unsigned long position = reader.IndexByKey(3);
        if (position < reader.Size()) {
            EXPECT_EQ(&reader.RowByKey(3), &reader.Row(position));
            EXPECT_EQ(reader.TryFindRowByKey(3), &reader.Row(position));
        } else {
            EXPECT_THROW(reader.RowByKey(3), std::out_of_range);
            EXPECT_THROW(reader.TryFindRowByKey(3), std::out_of_range);
        }
    }
}

TEST(RecordSetLookupTest, ExtensionTakesFieldsByName) {
    auto wider = CreateRecFormat();
    wider->Add(std::wstring(L"name"), ftSTRING, 0);
    wider->Add(std::wstring(L"extra"), ftINT64, 0);
    wider->Add(std::wstring(L"id"), ftINT32, 0);
    RecordSet source(wider);
    source.AddRow();
    source(0, 0ul, L"from source");
    source(0, 2ul, 30);

    RecordSet target = KeyedSet({1});
    target.Extend(source);
    ASSERT_EQ(target.Size(), 2u);
    EXPECT_EQ(target.Get<std::wstring>(1, L"name"), L"from source");
    EXPECT_EQ(target.IndexByKey(30), 1u);

    target.Extend(RecordSet(wider));
    EXPECT_EQ(target.Size(), 2u);

    auto narrow = CreateRecFormat();
    narrow->Add(std::wstring(L"id"), ftINT64, 0);
    EXPECT_EQ(ThrownMessage([&] { target.Extend(RecordSet(narrow)); }),
              L"RecordSet with fields \"{ \"id\" : \"Число целое\"  ,  \"name\" : \"Строка\" }\" "
              L"cannot be extended with recordset with fields \"{ \"id\" : \"Число целое\" }\" "
              L"because there is no field \"name\"");
    EXPECT_EQ(target.Size(), 2u);
}

TEST(RecordSetLookupTest, ExtendingBySelfAppendsEachRowOnce) {
    RecordSet set = KeyedSet({1, 2});
    set.Extend(set);
    EXPECT_EQ(Column(set, 0), (std::vector<long>{1, 2, 1, 2}));
    EXPECT_EQ(set.IndexByKey(1), 2u);
    EXPECT_EQ(set.IndexByKey(2), 3u);

    RecordSet empty(IdAndName(), L"id");
    empty.Extend(KeyedSet({5, 6}));
    EXPECT_EQ(empty.IndexByKey(6), 1u);
}

}  // namespace
}  // namespace ovra
