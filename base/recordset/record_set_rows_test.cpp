/*
 * Checks the row operations of a record set, meaning insertion, appending, deletion, swapping,
 * sorting and filtering, together with the key index that has to follow them. The central helper
 * works out from the rows where each key should be found and compares that with what the index
 * answers, and many tests run it after a change or a failure. Other tests pin the bounds checks,
 * the taking over or copying of added records, and the handling of comparators that contradict
 * themselves or throw. Sets larger than one sort run are used where merging matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

// The name follows from the id, r5 for 5, which sets these rows apart from those of KeyedSet with
// names such as n5.
Record PairRecord(long id) {
    Record record(IdAndName());
    record[0ul].Set(id);
    record[1ul].Set(StringView(L"r" + std::to_wstring(id)));
    return record;
}

// Unique ids in a scrambled order, more of them than the sort keeps in one cache-sized run,
// so its runs are merged too.
std::vector<long> ManyIds() {
    // That makes 13065 ids. 7919 shares no factor with 13065, so the products taken modulo the
    // count hit each value from 0 to 13064 once: 0, 7919, 2773 and so on.
    std::vector<long> ids(3 * 4096 + 777);
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<long>((i * 7919) % ids.size());
    return ids;
}

// Every key of the rows is found at the last row that carries it, and no other key is found;
// without a column of the key's name no key is found.
void ExpectIndexFollowsRows(const RecordSet& set, const std::set<long>& maybe_gone) {
    std::map<long, unsigned long> expected;
    // TestName answers with a position past the last column when the name is absent. The loop
    // below then does not run, nothing is expected, and the keys in maybe_gone must not be found.
    const unsigned long column = set.Format()->TestName(set.KeyName());
    for (unsigned long row = 0; column < set.ColumnCount() && row < set.Size(); ++row) {
        // Going forward and overwriting leaves the last row for a repeated key: ids 7, 8, 7 give 7
        // at row 2 and 8 at row 1. Null ids are left out.
        if (!set.IsNull(row, column)) expected[set.Get<long>(row, column)] = row;
    }
    for (const auto& [key, row] : expected) {
        EXPECT_EQ(set.TryFindIndexByKey(key), std::optional<unsigned long>(row)) << "key " << key;
    }
    // A stale entry would not be noticed by looking up present keys, so keys that may have left
    // the rows are asked for too.
    for (const long key : maybe_gone) {
        if (expected.count(key) == 0) {
            EXPECT_FALSE(set.TryFindIndexByKey(key)) << "key " << key;
        }
    }
}

// Each case starts from a keyed set and applies its steps in turn. The expectation is computed
// from the rows after the step, so a case needs no list of results, and a new operation can be
// covered by adding its steps.
TEST(RecordSetRowsTest, KeyIndexFollowsEveryRowOperation) {
    using Step = std::function<void(RecordSet&)>;
    struct Case {
        const char* name;
        std::vector<long> ids;
        std::vector<Step> steps;
    };
    // The ids 3, 1, 4, 1, 5 become 5, 4, 3, 1, 1, so key 1 has to be found at row 4.
    const auto descending = [](const Record& a, const Record& b) {
        return a[0ul].ToLong() > b[0ul].ToLong();
    };
    // Repeated keys make the hard cases. With 7, 8, 7, 9, deleting row 2 sends key 7 back to row
    // 0; an added 8 is then found at row 3, and after rows 2 and 3 go, at row 1. Among the cell
    // writes, 1, 2, 1 becomes 9, 2, 2, where 2 is found at row 2. Nulling that cell returns 2 to
    // row 1. Writing the text 3 into row 1 and then into row 0 must leave key 3 at row 1, the
    // later row.
    const Case cases[] = {
        {"insert at front and middle",
         {1, 2, 3},
         {[](RecordSet& s) { s.InsRow(0, PairRecord(10)); },
          [](RecordSet& s) { s.InsRow(2, PairRecord(11)); },
          [](RecordSet& s) { s.InsRow(s.Size(), PairRecord(12)); }}},
        {"insert empty rows",
         {1, 2},
         {[](RecordSet& s) { s.InsRow(0); }, [](RecordSet& s) { s.InsRow(1); }}},
        {"append copies and moved records",
         {1},
         {[](RecordSet& s) { s.AddRow(PairRecord(5)); },
          [](RecordSet& s) { s.AddRow(Record(s.Row(0))); }}},
        {"delete first, middle and last",
         {1, 2, 3, 4, 5},
         {[](RecordSet& s) { s.DelRow(0); }, [](RecordSet& s) { s.DelRow(1); },
          [](RecordSet& s) { s.DelRow(s.Size() - 1); }}},
        {"delete ranges",
         {1, 2, 3, 4, 5, 6},
         {[](RecordSet& s) { s.DelRows(1, 3); }, [](RecordSet& s) { s.DelRows(2, 2); },
          [](RecordSet& s) { s.DelRows(0, s.Size()); }}},
        {"duplicate keys lose the later row",
         {7, 8, 7, 9},
         {[](RecordSet& s) { s.DelRow(2); }, [](RecordSet& s) { s.AddRow(PairRecord(8)); },
          [](RecordSet& s) { s.DelRows(2, 4); }}},
        {"sort", {3, 1, 4, 1, 5}, {[&](RecordSet& s) { s.SortRowsFunc(descending); }}},
        {"swap rows",
         {1, 2, 1, 3},
         {[](RecordSet& s) { s.SwapRows(2, 0); }, [](RecordSet& s) { s.SwapRows(0, 3); },
          [](RecordSet& s) { s.SwapRows(2, 3); }, [](RecordSet& s) { s.SwapRows(1, 1); }}},
        {"clear and refill",
         {1, 2},
         {[](RecordSet& s) { s.Clear(); }, [](RecordSet& s) { s.AddRow(PairRecord(4)); }}},
        {"predicate filters",
         {1, 2, 3, 4},
         {[](RecordSet& s) { s.Filter([](const Record& r) { return r[0ul].ToLong() % 2 == 0; }); },
          [](RecordSet& s) { s.SetKeyName(L"id"); },
          [](RecordSet& s) {
              // The filtered copy comes without a key name, so the name is set again to have its
              // index built and checked.
              s = s.FilterCopy([](const Record&) { return true; });
              s.SetKeyName(L"id");
          }}},
        {"delete by iterator and by record",
         {1, 2, 3, 4},
         {[](RecordSet& s) { s.DelRow(++s.Begin()); }, [](RecordSet& s) { s.DelRow(s.Row(0)); },
          [](RecordSet& s) { s.DelRows(s.Begin(), s.End()); }}},
        {"null keys stay out",
         {1, 2},
         {[](RecordSet& s) { s.AddRow(); }, [](RecordSet& s) { s.InsRow(0); },
          [](RecordSet& s) { s.DelRow(0); }}},
        {"extension",
         {1, 2},
         {[](RecordSet& s) {
              s.Extend(KeyedSet({3, 1}));
          },
          [](RecordSet& s) { s.Extend(s); }}},
        {"filter", {1, 2, 1}, {[](RecordSet& s) {
             // Without its name field the sample carries id 1 alone.
             Record sample = PairRecord(1);
             sample.CopyOwnFormat();
             sample.Remove(1ul);
             s = s.Filter(sample, 0);
         }}},
        {"swap with another set", {1, 2}, {[](RecordSet& s) {
             // The index has to travel with the rows: afterwards 6, 5 and 4 are found at rows 0, 1
             // and 2, and the old keys 1 and 2 are not found.
             RecordSet other = KeyedSet({6, 5, 4});
             std::swap(s, other);
         }}},
        {"write through a copy", {1, 2}, {[](RecordSet& s) {
             // The deletion happens in the copy, which is then assigned back, so key 2 must be
             // found at row 0 and key 1 not at all.
             RecordSet copy(s);
             copy.DelRow(0);
             s = copy;
         }}},
        {"write key cells",
         {1, 2, 1},
         {[](RecordSet& s) { s(0, 0ul, 9L); }, [](RecordSet& s) { s(2, L"id", 2L); },
          [](RecordSet& s) { s(2, 0ul, nullptr); }, [](RecordSet& s) { s(1, 0ul, L"3"); },
          [](RecordSet& s) { s(0, std::wstring(L"id"), L"3"); },
          [](RecordSet& s) { s(1, 1ul, L"not the key"); }}},
        {"rename the key column away and back",
         {5, 7},
         {[](RecordSet& s) { s.RenameField(L"id", L"ID"); },
          [](RecordSet& s) {
              // A row is added and filled while the column has its other name. Once it is called
              // id again, the keys 9, 5 and 7 belong to rows 0, 1 and 2.
              s.InsRow(0);
              s(0, L"ID", 9L);
          },
          [](RecordSet& s) { s.RenameField(L"ID", L"id"); },
          [](RecordSet& s) { s.RenameField(L"name", L"title"); }}},
        {"delete the key column and add it again",
         {5, 7},
         {[](RecordSet& s) { s.DelCol(L"id"); }, [](RecordSet& s) { s.DelRows(0, 1); },
          [](RecordSet& s) { s.AddCol(L"id", ftINT64, 0); }, [](RecordSet& s) { s(0, 1ul, 4L); },
          [](RecordSet& s) { s.InsCol(0, L"before", ftINT64, 0); }}},
        {"migrate away from the key and back",
         {5, 7},
         {[](RecordSet& s) {
              // This format has no id column, so the migration drops the keys and leaves names
              // such as n5.
              auto names = CreateRecFormat();
              names->Add(std::wstring(L"name"), ftSTRING, 0);
              s.Migrate(names);
          },
          [](RecordSet& s) { s.AddRow(); },
          [](RecordSet& s) {
              RecordSet::RenameMap renames;
              renames[L"name"] = L"id";
              auto ids = CreateRecFormat();
              ids->Add(std::wstring(L"id"), ftSTRING, 0);
              // The names are replaced by digits before they become the id column, since n5 could
              // not be read as a key. Afterwards 6 is found at row 0 and 4 at row 1, and the added
              // row has a null key.
              s(0, 0ul, L"6");
              s(1, 0ul, L"4");
              s.Migrate(ids, renames);
          }}},
        {"change the key column's type", {5, 7}, {[](RecordSet& s) {
             // The key column turns into text, and its cells still count as keys through
             // conversion: 5 and 7 stay findable, and writing the text 10 replaces key 5.
             auto text = CreateRecFormat();
             text->Add(std::wstring(L"id"), ftSTRING, 0);
             s.ChangeColumnFormat(L"id", text->GetUnchecked(0));
             s(0, L"id", L"10");
         }}},
        {"failed extension", {1, 2}, {[](RecordSet& s) {
             // The first source row converts to key 12 and the second cannot be converted, so the
             // extension fails with part of its work done. Whatever rows the set then holds, the
             // index must agree with them.
             auto text = CreateRecFormat();
             text->Add(std::wstring(L"id"), ftSTRING, 0);
             text->Add(std::wstring(L"name"), ftSTRING, 0);
             RecordSet source(text);
             source.AddRow();
             source(0, 0ul, L"12");
             source.AddRow();
             source(1, 0ul, L"not a number");
             EXPECT_ANY_THROW(s.Extend(source));
         }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordSet set = KeyedSet(c.ids);
        std::set<long> seen(c.ids.begin(), c.ids.end());
        // These are keys that steps bring in or take away, added so that they are also looked up
        // when they should be missing.
        seen.insert({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        for (const Step& step : c.steps) {
            step(set);
            // Checking after every step, not once at the end, keeps a later reindexing from hiding
            // an earlier mistake.
            ExpectIndexFollowsRows(set, seen);
        }
    }
}

// Deleting row 2 erases key 7 from the index although row 0 carries it too. The removal then
// searches the rows before the deleted range for the last one with that key and enters row 0
// again.
TEST(RecordSetRowsTest, RemovingTheLaterDuplicateFindsTheEarlierRow) {
    RecordSet set = KeyedSet({7, 8, 7});
    EXPECT_EQ(set.IndexByKey(7), 2u);
    set.DelRow(2);
    EXPECT_EQ(set.IndexByKey(7), 0u);
}

// The check asks for the row before the position. Position 2 of two rows needs row 1 and is an
// append, while position 3 needs row 2, which is why the message names row 2 and not 3.
TEST(RecordSetRowsTest, InsertPositionMayEqualTheRowCount) {
    struct Case {
        std::vector<long> ids;
        unsigned long position;
        const wchar_t* message;  // null: accepted
    };
    const Case cases[] = {
        {{}, 0, nullptr},
        {{}, 1, L"Выход за границы набора данных. Запрошена строка 0, всего строк 0"},
        {{1, 2}, 2, nullptr},
        {{1, 2}, 3, L"Выход за границы набора данных. Запрошена строка 2, всего строк 2"},
    };
    for (const Case& c : cases) {
        RecordSet set = KeyedSet(c.ids);
        if (c.message == nullptr) {
            set.InsRow(c.position, PairRecord(9));
            EXPECT_EQ(set.Get<long>(c.position, 0ul), 9);
            continue;
        }
        const Thrown error = ThrownError<CheckBoundsException>([&] { set.InsRow(c.position); });
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(error.message, c.message);
        // The position is checked before a row is made, so a refused insertion leaves the size
        // alone.
        EXPECT_EQ(set.Size(), c.ids.size());
    }
}

// A record whose format is a different object is copied field by field by name. Order and integer
// width may therefore differ: id stands second here and has 32 bits, yet it lands in the set's id
// column.
TEST(RecordSetRowsTest, RecordsOfAnotherFormatAreCopiedByName) {
    RecordSet set = KeyedSet({});
    auto reordered = CreateRecFormat();
    reordered->Add(std::wstring(L"name"), ftSTRING, 0);
    reordered->Add(std::wstring(L"id"), ftINT32, 0);
    Record record(std::move(reordered));
    record[0ul].Set(StringView(L"x"));
    record[1ul].Set(3);
    set.AddRow(std::move(record));
    EXPECT_EQ(set.Get<long>(0, L"id"), 3);
    EXPECT_EQ(set.Get<std::wstring>(0, L"name"), L"x");
    EXPECT_EQ(record[1ul].ToLong(), 3);  // copied, not taken

    Record extra = PairRecord(4);
    // The record gets a format of its own before it is widened, so the extra field does not come
    // from the set's format.
    extra.CopyOwnFormat();
    extra.AppendField(L"extra", ftINT64, 0);
    EXPECT_EQ(ThrownMessage([&] { set.AddRow(extra); }),
              L"Поле \"extra\" отсутствует в RecordSet'е! В RecordSet можно добавлять только "
              L"записи, имеющие тот же формат, что и RecordSet.");
    // The unknown field is found while the new row is still outside the set, so nothing has been
    // appended.
    EXPECT_EQ(set.Size(), 1u);
}

// A record built on the set's own format object needs no conversion, so its contents are moved
// into the new row.
TEST(RecordSetRowsTest, RecordOfTheSetsFormatObjectIsTakenOver) {
    RecordSet set = KeyedSet({});
    Record record(set.Format());
    record[0ul].Set(5L);
    set.AddRow(std::move(record));
    EXPECT_EQ(set.IndexByKey(5), 0u);
    // Having no fields left shows that the record was moved from and not copied.
    EXPECT_EQ(record.Count(), 0u);

    auto owned = std::make_unique<Record>(set.Format());
    (*owned)[0ul].Set(6L);
    set.InsRow(0, std::move(owned));
    EXPECT_EQ(set.IndexByKey(6), 0u);
    // The null pointer is refused before a row is made, so the two rows stay as they are.
    EXPECT_ANY_THROW(set.InsRow(0, std::unique_ptr<Record>()));
    EXPECT_EQ(set.Size(), 2u);
}

// The range is half open. An empty range may stand right behind the last row, so 2 to 2 is
// accepted for two rows, while 3 to 3 asks for row 2. The start is checked against the row count
// first, then the order of the pair, then the end. A reversed pair has code -1, a plain bounds
// error 0.
TEST(RecordSetRowsTest, DeleteRangeChecks) {
    struct Case {
        unsigned long first;
        unsigned long end;
        int code;
        const wchar_t* message;  // null: accepted
    };
    const Case cases[] = {
        {2, 2, 0, nullptr},
        {0, 0, 0, nullptr},
        {3, 3, 0, L"Выход за границы набора данных. Запрошена строка 2, всего строк 2"},
        {2, 3, 0, L"Выход за границы набора данных. Запрошена строка 2, всего строк 2"},
        {1, 0, -1,
         L"Ошибочная пара индексов передана в RecordSet::DelRows. Индекс начала интервала 1 "
         L"больше индекса конца интервала 0"},
        {0, 3, 0, L"Выход за границы набора данных. Запрошена строка 2, всего строк 2"},
    };
    for (const Case& c : cases) {
        RecordSet set = KeyedSet({1, 2});
        if (c.message == nullptr) {
            set.DelRows(c.first, c.end);
            EXPECT_EQ(set.Size(), 2u);
            continue;
        }
        const Thrown error =
            ThrownError<CheckBoundsException>([&] { set.DelRows(c.first, c.end); });
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(set.Size(), 2u);
    }
}

// The contradiction is noticed after the sorted rows are in place, in the pass over neighbours
// that also fills the index. The error is raised when that pass is done, so the set stays usable
// with its rows and keys.
TEST(RecordSetRowsTest, InconsistentComparatorIsRefused) {
    RecordSet set = KeyedSet({1, 2, 3, 4});
    const Thrown error =
        ThrownError([&] { set.SortRows([](const Record&, const Record&) { return true; }); });
    EXPECT_EQ(error.message, L"Противоречивая сравнивающая функция.");
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(set.Size(), 4u);
    ExpectIndexFollowsRows(set, {1, 2, 3, 4});
    // With several rows the empty comparator is called and fails. The single row at the end of
    // this test compares nothing, so a null comparator goes through there.
    EXPECT_THROW(set.SortRowsFunc(RecordSet::Comparator()), std::bad_function_call);

    // A comparator that contradicts itself only late in the sort: rows have moved by then,
    // and the index must still find each of them.
    RecordSet moved = KeyedSet({5, 4, 3, 2, 1});
    EXPECT_ANY_THROW(moved.SortRows([](const Record& a, const Record& b) {
        const long x = a[0ul].ToLong();
        const long y = b[0ul].ToLong();
        // Ids 1 and 2 sum to 3 and are claimed smaller than each other both ways. The other pairs
        // are in plain ascending order.
        return x + y == 3 || x < y;
    }));
    EXPECT_EQ(moved.Size(), 5u);
    EXPECT_NE(Column(moved, 0), (std::vector<long>{5, 4, 3, 2, 1}));
    ExpectIndexFollowsRows(moved, {1, 2, 3, 4, 5});
    RecordSet single = KeyedSet({1});
    single.SortRows(nullptr);
    EXPECT_EQ(single.Size(), 1u);
}

// Each comparator must be refused with the same error however many rows there are, from five up to
// 13065, where several runs have to be merged. Less-or-equal contradicts itself only through the
// repeated key: 3 <= 3 holds in both directions.
TEST(RecordSetRowsTest, ContradictingComparatorsAreRefusedWhateverTheRowCount) {
    const auto id = [](const Record& r) { return r[0ul].ToLong(); };
    struct Case {
        const char* name;
        std::vector<long> ids;
        RecordSet::Comparator less;
    };
    const Case cases[] = {
        {"less or equal with a repeated key",
         {5, 3, 9, 3, 1},
         [&](const Record& a, const Record& b) { return id(a) <= id(b); }},
        {"always true over many rows",
         {8, 6, 4, 2, 1, 3, 5, 7, 9, 11, 10},
         [](const Record&, const Record&) { return true; }},
        {"always true over more rows than one run", ManyIds(),
         [](const Record&, const Record&) { return true; }},
        {"one pair claimed both ways among ordered rows",
         {40, 10, 30, 20, 50, 60, 70},
         [&](const Record& a, const Record& b) {
             // Of these ids, 10 with 60, 20 with 50 and 30 with 40 sum to 70, so these pairs are
             // claimed both ways. The rest go by id.
             return (id(a) + id(b) == 70 && id(a) != id(b)) || id(a) < id(b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordSet set = KeyedSet(c.ids);
        const Thrown error = ThrownError([&] { set.SortRowsFunc(c.less); });
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.message, L"Противоречивая сравнивающая функция.");
        EXPECT_EQ(set.Size(), c.ids.size());
        // The error comes after the rows have been rearranged, so the index is compared with their
        // new places.
        ExpectIndexFollowsRows(set, std::set<long>(c.ids.begin(), c.ids.end()));
    }
}

TEST(RecordSetRowsTest, RowsComparingEqualKeepTheirOrder) {
    RecordSet set = KeyedSet({21, 10, 22, 11, 23, 12, 24});
    // Dividing by 10 makes 10, 11 and 12 equal to each other, and likewise 21 to 24. Within a
    // group the rows must keep the order they came in.
    set.SortRowsFunc([](const Record& a, const Record& b) {
        return a[0ul].ToLong() / 10 < b[0ul].ToLong() / 10;
    });
    EXPECT_EQ(Column(set, 0), (std::vector<long>{10, 11, 12, 21, 22, 23, 24}));
    EXPECT_EQ(set.IndexByKey(23), 5u);
}

// The sort works on a list of row pointers, and the rows themselves are rearranged after it has
// finished. An exception from the comparator therefore drops the list and leaves rows and index as
// they were.
TEST(RecordSetRowsTest, ComparatorThatThrowsLeavesTheRowsInPlace) {
    RecordSet set = KeyedSet({4, 2, 3, 1});
    set.AddRow();  // a null id: reading it as a number throws
    EXPECT_THROW(set.SortRowsFunc([](const Record& a, const Record& b) {
        return a[0ul].ToLong() < b[0ul].ToLong();
    }),
                 FieldReadNullException);
    // The -1 at the end stands for the null id of the added row.
    EXPECT_EQ(Column(set, 0), (std::vector<long>{4, 2, 3, 1, -1}));
    ExpectIndexFollowsRows(set, {1, 2, 3, 4});
}

TEST(RecordSetRowsTest, ManyRowsSortStablyAcrossRuns) {
    const std::vector<long> ids = ManyIds();
    // The 13065 ids fall into 97 groups of about 135 rows that compare equal and are scattered
    // over the runs, so a merge that took equal rows from the wrong run would show.
    const auto group = [](long id) { return id % 97; };
    RecordSet set = KeyedSet(ids);
    set.SortRowsFunc([&](const Record& a, const Record& b) {
        return group(a[0ul].ToLong()) < group(b[0ul].ToLong());
    });
    std::vector<long> expected = ids;
    // The standard stable sort gives the one order that is allowed, since equal ids must keep
    // their original sequence.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](long a, long b) { return group(a) < group(b); });
    EXPECT_EQ(Column(set, 0), expected);
    ExpectIndexFollowsRows(set, {});
}

TEST(RecordSetRowsTest, ComparatorThrowingLateInALargeSortKeepsRowsAndIndex) {
    const std::vector<long> ids = ManyIds();
    std::size_t calls = 0;
    std::size_t throw_at = 0;
    const RecordSet::Comparator less = [&](const Record& a, const Record& b) {
        // While throw_at is 0 this never fires, as the counter is already 1 at the first call. The
        // counting run below depends on that.
        if (++calls == throw_at) throw std::runtime_error("comparison failed");
        return a[0ul].ToLong() < b[0ul].ToLong();
    };
    RecordSet counted = KeyedSet(ids);
    counted.SortRowsFunc(less);
    // The same ids lead to the same sequence of calls, so the count of a full run can place a
    // failure in a chosen phase of a later one.
    const std::size_t total = calls;
    std::vector<long> sorted = ids;
    std::sort(sorted.begin(), sorted.end());

    // The check of neighbours asks once per pair of a strict order and comes last, after the
    // sorted rows are in place; everything before it leaves the rows as they were.
    struct Case {
        const char* name;
        std::size_t throw_at;
        // The reference is bound to ids or sorted, both of which live until the end of the test.
        const std::vector<long>& rows_after;
    };
    // The check of neighbours makes the last 13064 calls, one fewer than there are rows. Stopping
    // at the total minus 13065 minus 100 is thus 101 calls before the sort ends, with the rows
    // untouched. Stopping at the total minus 10 falls among the neighbours, where the rows are
    // already sorted.
    const Case cases[] = {
        {"first comparison", 1, ids},
        {"while merging the runs", total - ids.size() - 100, ids},
        {"while checking neighbours", total - 10, sorted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordSet set = KeyedSet(ids);
        // The counter starts again for each case; otherwise calls of the earlier sorts would shift
        // the point of failure.
        calls = 0;
        throw_at = c.throw_at;
        EXPECT_THROW(set.SortRowsFunc(less), std::runtime_error);
        EXPECT_EQ(Column(set, 0), c.rows_after);
        // When the neighbour check throws, the rows it had not reached are still indexed before
        // the exception goes on, so every key is found in the last case too.
        ExpectIndexFollowsRows(set, {});
    }
}

TEST(RecordSetRowsTest, SortedRowsAreFoundAtTheirNewPlaces) {
    RecordSet set = KeyedSet({3, 1, 2});
    set.SortRows(
        [](const Record& a, const Record& b) { return a[0ul].ToLong() < b[0ul].ToLong(); });
    EXPECT_EQ(Column(set, 0), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(set.IndexByKey(3), 2u);
    // Reading n1 under key 1 shows that whole rows moved, not just their ids.
    EXPECT_EQ(set.RowByKey(1)[1ul].ToString(), L"n1");
}

// Both row numbers are checked before anything is swapped. The message names row 3, the one that
// does not exist.
TEST(RecordSetRowsTest, SwapAndDeletionChecks) {
    RecordSet set = KeyedSet({1, 2, 3});
    EXPECT_EQ(ThrownMessage<CheckBoundsException>([&] { set.SwapRows(0, 3); }),
              L"Выход за границы набора данных. Запрошена строка 3, всего строк 3");
    set.SwapRows(0, 2);
    EXPECT_EQ(Column(set, 0), (std::vector<long>{3, 2, 1}));

    // Its iterators are of the right type but belong to another set, and the deletions must refuse
    // them instead of using their positions here.
    RecordSet other = KeyedSet({1});
    struct Case {
        std::function<void()> action;
        const wchar_t* message;
    };
    // The copy has the values of row 0 but is a separate record. Deleting by record goes by
    // identity, so equal contents are not enough.
    const Record copy = set.Row(0);
    const Case cases[] = {
        {[&] { set.DelRow(other.Begin()); },
         L"RecordSet::DelRow: iterator does not belong to this RecordSet"},
        {[&] { set.DelRows(other.Begin(), set.End()); },
         L"RecordSet::DelRows: 'from' iterator does not belong to this RecordSet"},
        {[&] { set.DelRows(set.Begin(), other.End()); },
         L"RecordSet::DelRows: 'to' iterator does not belong to this RecordSet"},
        {[&] { set.DelRow(const_cast<Record&>(copy)); },
         L"Ошибка удаления записи: запись не принадлежит данному набору."},
    };
    for (const Case& c : cases) {
        const Thrown error = ThrownError(c.action);
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(set.Size(), 3u);
    }
}

// Clearing removes the rows alone: a row inserted afterwards has the two columns again, and the
// key name is still set.
TEST(RecordSetRowsTest, ClearKeepsTheColumns) {
    RecordSet set = KeyedSet({1, 2});
    set.Clear();
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_FALSE(set.MoveNext());
    EXPECT_EQ(set.InsRow(0).Count(), 2u);
    EXPECT_EQ(set.KeyName(), L"id");
}

TEST(RecordSetRowsTest, PredicateFilters) {
    RecordSet set = KeyedSet({1, 2, 3, 4});
    // The metadata item is there to show that the filtered copy brings metadata along, although it
    // drops the key name.
    set.Metadata().AppendField(L"m", ftINT64, 0).Set(1L);
    const RecordSet copy = set.FilterCopy([](const Record& r) { return r[0ul].ToLong() > 2; });
    EXPECT_EQ(Column(copy, 0), (std::vector<long>{3, 4}));
    EXPECT_TRUE(copy.KeyName().empty());
    EXPECT_EQ(copy.Metadata().Count(), 1u);
    // The copy shares the format object with its source, while the source keeps its four rows.
    EXPECT_EQ(copy.Format().get(), set.Format().get());
    EXPECT_EQ(set.Size(), 4u);
    // Filter works on the set itself: a predicate that accepts nothing empties it but leaves both
    // columns.
    set.Filter([](const Record&) { return false; });
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_EQ(set.ColumnCount(), 2u);
}

// The row is appended empty, so its null id is not in the index. Writing 77 into the cell has to
// enter the key at once, and setting the key name again rebuilds the index from the rows and must
// give the same answer.
TEST(RecordSetRowsTest, KeyCellWrittenLaterIsFoundAtOnceAndAfterTheKeyIsSetAgain) {
    RecordSet set = KeyedSet({});
    set.AddRow();
    set(0, 0ul, 77L);
    EXPECT_EQ(set.IndexByKey(77), 0u);
    set.SetKeyName(L"id");
    EXPECT_EQ(set.IndexByKey(77), 0u);
}

}  // namespace
}  // namespace ovra
