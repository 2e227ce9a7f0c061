// The field overlay of records with nested record fields: where each field is read and
// written, how the pairs follow removals, and that every copy of a record holds nested
// records of its own.
#include "base/records/record_overlay.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/recordset/record_set.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;
using Pairs = std::vector<Record::FieldOverlay::Pair>;

// Builds a new record on each call, so nested fields filled from it do not begin with a common
// record. The order matters to index reads: x is field 0 and y is field 1.
std::shared_ptr<Record> Point(long x, long y) {
    auto record = std::make_shared<Record>();
    record->AddInt64(L"x", x);
    record->AddInt64(L"y", y);
    return record;
}

// {id: 6, child: 20, other: 20}, child holding {x: 1, y: 2}.
Record Outer() {
    Record record;
    record.AddInt64(L"id", 7);
    record.AppendField(L"child", ftRECORD, 0).Set(Point(1, 2));
    // Left without a value, so the tests also cover a null nested field, printed as "other: null".
    record.AppendField(L"other", ftRECORD, 0);
    return record;
}

// Has the same names, types and order as Outer(), but no values. A record made over it starts with
// null fields.
std::shared_ptr<const RecordFormat> OuterFormat() {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"id"), ftINT64, 0);
    format->Add(std::wstring(L"child"), ftRECORD, 0);
    format->Add(std::wstring(L"other"), ftRECORD, 0);
    return format;
}

TEST(RecordOverlayTest, NestedFieldsAreReadFromTheOverlay) {
    const Record record(OuterFormat());
    ASSERT_NE(record.Overlay(), nullptr);
    // Each pair is {index in the record, index in the overlay}: child is field 1 of the record and
    // field 0 of the overlay, other is field 2 and field 1.
    EXPECT_EQ(record.Overlay()->Pairs(), (Pairs{{1, 0}, {2, 1}}));
    const Record::Data& nested = record.Overlay()->OverlayData();
    // Addresses are compared because both nested fields are null here, so equal values would not
    // show which field was reached.
    EXPECT_EQ(&record[1ul], &nested[0ul]);
    EXPECT_EQ(&record[L"other"], &nested[1ul]);
    EXPECT_EQ(record.TestField(StringView(L"child")), &nested[0ul]);
    EXPECT_EQ(record[0ul].Name(), L"id");
    EXPECT_EQ(ThrownMessage([&] { record[3ul]; }),
              L"Произошла попытка обратится к полю по индексу 3 превышающему общее количество "
              L"полей: 3");

    // The visit follows record order and hands out the overlay's fields in place of the record's
    // own for child and other.
    std::vector<const IField*> visited;
    record.ForEachField([&](const IField& field) { visited.push_back(&field); });
    EXPECT_EQ(visited, (std::vector<const IField*>{&record[0ul], &nested[0ul], &nested[1ul]}));

    // Without nested fields the overlay is a null pointer, not an empty overlay, so callers must
    // test it before use.
    EXPECT_EQ(Record(CreateRecFormat()).Overlay(), nullptr);
}

TEST(RecordOverlayTest, ReadsAndWritesThroughNestedFields) {
    Record outer = Outer();
    struct Case {
        const char* name;
        std::function<IField&(Record&)> reach;
        long value;
    };
    const Case cases[] = {
        {"by names", [](Record& r) -> IField& { return r[L"child"][L"x"]; }, 10},
        {"by indexes", [](Record& r) -> IField& { return r[1ul][1ul]; }, 20},
        {"through the record", [](Record& r) -> IField& { return r[L"child"].Ref<Record>()[0ul]; },
         30},
        {"through a test",
         [](Record& r) -> IField& { return (*r.TestField(StringView(L"child")))[L"y"]; }, 40},
    };
    // The cases share one record and run in order. x becomes 10, then 30, and y becomes 20, then
    // 40, which gives the {x: 30, y: 40} checked after the loop.
    for (const Case& c : cases) {
        c.reach(outer).Set(c.value);
        const Record& view = outer;
        EXPECT_EQ(c.reach(outer).ToLong(), c.value) << c.name;
        // Reads the same value back through const access, using the reached field's own name to
        // find it in the nested record.
        EXPECT_EQ(view[L"child"].To<Record>()[c.reach(outer).Name()].ToLong(), c.value) << c.name;
    }
    EXPECT_EQ(outer.ToString(), L"{id: 7, child: {x: 30, y: 40}, other: null}");
}

TEST(RecordOverlayTest, CopiesHoldNestedRecordsOfTheirOwn) {
    const Record source = Outer();
    struct Case {
        const char* name;
        std::function<Record(const Record&)> copy;
    };
    const Case cases[] = {
        {"copy constructor", [](const Record& r) { return Record(r); }},
        {"assignment",
         [](const Record& r) {
             // The target starts empty, so assignment has to bring over the overlay as well as the
             // plain fields.
             Record target;
             target = r;
             return target;
         }},
        {"forced copy, shared format",
         [](const Record& r) { return Record(r, true, nullptr, false); }},
        {"data shared", [](const Record& r) { return Record(r, r.Format()); }},
        {"field value",
         [](const Record& r) {
             // The record goes into a standalone field and comes back out by value, and its nested
             // record must still be separate from the source's.
             Field field(ftRECORD, false);
             field.Set(r);
             return field.To<Record>();
         }},
    };
    for (const Case& c : cases) {
        Record copy = c.copy(source);
        EXPECT_TRUE(copy == source) << c.name;
        // Equality above compares contents only. Different addresses show that the nested record
        // was cloned, not shared.
        EXPECT_NE(&copy[L"child"].Ref<Record>(), &source[L"child"].Ref<Record>()) << c.name;
        // With x set to 100 in the copy, the source must still read 1, and the two records must
        // stop being equal.
        copy[L"child"][L"x"].Set(100L);
        EXPECT_EQ(source[L"child"][L"x"].ToLong(), 1) << c.name;
        EXPECT_FALSE(copy == source) << c.name;
    }
}

TEST(RecordOverlayTest, NestedRecordHeldAsFieldValueIsCopiedOnWrite) {
    // The nested record itself shares its data with the copy it was cloned from until one
    // of them writes.
    Record outer = Outer();
    Record copy(outer);
    Record& mine = copy[L"child"].Ref<Record>();
    const Record& theirs = outer[L"child"].Ref<Record>();
    // Taking a mutable reference does not separate the data by itself; the write to y below does.
    EXPECT_TRUE(mine.SharesData());
    mine[L"y"].Set(5L);
    EXPECT_FALSE(mine.SharesData());
    EXPECT_EQ(theirs[L"y"].ToLong(), 2);

    // Moving takes the overlay along; the source is left without fields.
    Record moved(std::move(copy));
    // The 5 written before the move arrives with the overlay, so the nested record was not rebuilt
    // from the original, where y is still 2.
    EXPECT_EQ(moved[L"child"][L"y"].ToLong(), 5);
    EXPECT_EQ(copy.Count(), 0u);
    EXPECT_EQ(copy.Overlay(), nullptr);
}

TEST(RecordOverlayTest, RemovalRenumbersPairs) {
    struct Case {
        const char* name;
        std::vector<unsigned long> removed;
        Pairs pairs;
        std::vector<std::wstring> overlayNames;
    };
    // Indexes in "removed" refer to the record before the call. Removing id moves child from 1 to
    // 0 and other from 2 to 1, while their overlay positions stay. Removing child drops overlay
    // field 0, so other goes from {2, 1} to {1, 0}. In {2, 0, 2} the repeated 2 counts once, which
    // leaves child alone at {0, 0}.
    const Case cases[] = {
        {"plain field", {0}, {{0, 0}, {1, 1}}, {L"child", L"other"}},
        {"first nested", {1}, {{1, 0}}, {L"other"}},
        {"unsorted with repeat", {2, 0, 2}, {{0, 0}}, {L"child"}},
        {"both nested", {1, 2}, {}, {}},
    };
    for (const Case& c : cases) {
        Record record = Outer();
        record.Remove(c.removed);
        // Removing the last nested field drops the overlay itself, so there are no pairs to look
        // at.
        if (c.pairs.empty()) {
            EXPECT_EQ(record.Overlay(), nullptr) << c.name;
            continue;
        }
        ASSERT_NE(record.Overlay(), nullptr) << c.name;
        EXPECT_EQ(record.Overlay()->Pairs(), c.pairs) << c.name;
        const Record::Data& nested = record.Overlay()->OverlayData();
        // Must stop the test on a mismatch, because the loop below indexes overlayNames by the
        // overlay's count.
        ASSERT_EQ(nested.Count(), c.overlayNames.size()) << c.name;
        for (unsigned long i = 0; i < nested.Count(); ++i)
            EXPECT_EQ(nested.FieldName(i), c.overlayNames[i]) << c.name;
        // Following each pair from both ends must reach the same field object, which ties the new
        // numbers to real fields.
        for (const Record::FieldOverlay::Pair& pair : c.pairs)
            EXPECT_EQ(&record[pair.first], &nested[pair.second]) << c.name;
    }
}

TEST(RecordOverlayTest, RemovalFollowsOnACopyThatSharesTheOverlayFormat) {
    const Record source = Outer();
    Record copy(source, source.Format());  // overlay copied without a format of its own
    copy.Remove(std::vector<unsigned long>{1});
    // Other moves from {2, 1} to {1, 0} in the copy, while the source, whose format the copy was
    // made over, keeps its three fields.
    EXPECT_EQ(copy.Overlay()->Pairs(), (Pairs{{1, 0}}));
    EXPECT_EQ(copy[1ul].Name(), L"other");
    EXPECT_EQ(source.Count(), 3u);
}

TEST(RecordOverlayTest, AppendingRefusedByAnOverlayWithASharedFormat) {
    const Record source = Outer();
    Record copy(source, source.Format());  // overlay copied without a format of its own
    EXPECT_EQ(ThrownMessage<RecordMustOwnFormatException>(
                  [&] { copy.AppendField(L"more", ftRECORD, 0); }),
              L"Запись должна иметь собственный формат для добавления записей!");
    // The refused append must leave the record that shares the format unchanged.
    EXPECT_EQ(source.Count(), 3u);

    // A plain field never reaches the overlay, so it is appended as usual.
    Record plain(source, source.Format());
    // Lands at index 3, after the three fields taken from the source.
    plain.AddInt64(L"n", 1);
    EXPECT_EQ(plain[3ul].ToLong(), 1);
}

TEST(RecordOverlayTest, AppendingCreatesAndFeedsTheOverlay) {
    Record record;
    record.AddInt64(L"n", 1);
    EXPECT_EQ(record.Overlay(), nullptr);
    IField& nested = record.AppendField(L"r", ftRECORD, 0);
    ASSERT_NE(record.Overlay(), nullptr);
    EXPECT_EQ(record.Overlay()->Pairs(), (Pairs{{1, 0}}));
    // AppendField returns the overlay's field, the same one that indexing reads, so the Set below
    // is visible through the record.
    EXPECT_EQ(&nested, &record[1ul]);
    nested.Set(Point(1, 1));
    EXPECT_EQ(record.ToString(), L"{n: 1, r: {x: 1, y: 1}}");

    // A plain field given to the overlay step is answered as it is.
    IField& plain = record.AddInt64(L"m", 2);
    // The return value is the argument itself, and the pairs stay as they were because an integer
    // field has no place in the overlay.
    EXPECT_EQ(&record.AppendCopyableField(plain), &plain);
    EXPECT_EQ(record.Overlay()->Pairs(), (Pairs{{1, 0}}));

    // r is the only nested field, so its removal takes the overlay away even though n and m
    // remain.
    record.Remove(StringView(L"r"));
    EXPECT_EQ(record.Overlay(), nullptr);
}

TEST(RecordOverlayTest, AppendedDefaultReachesTheOverlayFormat) {
    Record record;
    IField& nested = record.AppendField(L"r", ftRECORD, 0);
    Field value(ftRECORD, false);
    value.Set(Point(3, 4));
    // Besides the format's default, this sets the value in the record at hand, as the read of x
    // below shows.
    record.SetAppendedDefaultValue(nested, value);
    EXPECT_EQ(record[L"r"][L"x"].ToLong(), 3);
    // A record made over the same format starts from that default.
    const Record fresh(record.Format());
    EXPECT_EQ(fresh[L"r"][L"y"].ToLong(), 4);
}

TEST(RecordOverlayTest, CopyFromClonesNestedValuesByName) {
    Record target = Outer();
    Record source = Outer();
    source[L"child"].SetNull();
    source[L"other"].Set(Point(8, 9));
    target.CopyFrom(source);
    // A null in the source is copied like a value: child held {x: 1, y: 2} before the call.
    EXPECT_TRUE(target[L"child"].IsNull());
    EXPECT_EQ(target[L"other"][L"x"].ToLong(), 8);
    EXPECT_NE(&target[L"other"].Ref<Record>(), &source[L"other"].Ref<Record>());

    // A field that the source's overlay lacks keeps its value.
    Record partial;
    partial.AppendField(L"child", ftRECORD, 0).Set(Point(5, 5));
    Record kept = Outer();
    kept[L"other"].Set(Point(6, 6));
    // Only child exists in the partial source, so it becomes {5, 5} and other stays at {6, 6}.
    kept.CopyFrom(partial);
    EXPECT_EQ(kept[L"child"][L"x"].ToLong(), 5);
    EXPECT_EQ(kept[L"other"][L"x"].ToLong(), 6);
}

TEST(RecordOverlayTest, CopiesAndCopyFromHoldRecordSetsOfTheirOwn) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"x"), ftINT64, 0);
    auto rows = std::make_shared<RecordSet>(format);
    rows->AddRow()[0ul].Set(1L);
    Record source;
    source.AppendField(L"rows", ftRECORD_SET, 0).Set(rows);
    source.AppendField(L"none", ftRECORD_SET, 0);

    Record copy(source);
    EXPECT_TRUE(copy == source);
    RecordSet& mine = copy[L"rows"].Ref<RecordSet>();
    EXPECT_NE(&mine, rows.get());
    EXPECT_TRUE(mine.SharesImpl());  // rows stay shared until one side writes
    // The copy now has two rows and the original still one, so the write separated them.
    mine.AddRow();
    EXPECT_EQ(rows->Size(), 1u);
    EXPECT_TRUE(copy[L"none"].IsNull());

    Record target;
    target.AppendField(L"rows", ftRECORD_SET, 0);
    // Starts as an empty record set, which is not null, so the check after CopyFrom shows that the
    // source's null replaced it.
    target.AppendField(L"none", ftRECORD_SET, 0).Set(RecordSet(format));
    target.CopyFrom(source);
    EXPECT_TRUE(target[L"none"].IsNull());
    EXPECT_TRUE(target[L"rows"].Ref<RecordSet>() == *rows);
    EXPECT_NE(&target[L"rows"].Ref<RecordSet>(), rows.get());
}

TEST(RecordOverlayTest, RenameFormatSwitchAndComparison) {
    Record record = Outer();
    // The new name has to reach the overlay too, since both lookup by name and Name() of the
    // nested field depend on it.
    record.RenameField(L"child", L"kid");
    EXPECT_EQ(record[L"kid"][L"x"].ToLong(), 1);
    EXPECT_EQ(record[1ul].Name(), L"kid");
    EXPECT_EQ(record.ToString(), L"{id: 7, kid: {x: 1, y: 2}, other: null}");

    // The rename is made on a separate format object, so the record sees the new name only once
    // SetFormatSameTypes installs it.
    auto renamed = std::make_shared<RecordFormat>(*record.Format());
    renamed->RenameField(StringView(L"kid"), StringView(L"ребёнок"));
    record.SetFormatSameTypes(renamed);
    EXPECT_EQ(record[L"ребёнок"][L"y"].ToLong(), 2);
    EXPECT_EQ(record[1ul].Name(), L"ребёнок");

    // Matches Outer() in field names and count but holds integers where Outer() holds records, so
    // equality has to look at the types.
    Record plain;
    plain.AddInt64(L"id", 7);
    plain.AddInt64(L"child", 0);
    plain.AddInt64(L"other", 0);
    EXPECT_FALSE(Outer() == plain);
    EXPECT_TRUE(Outer() == Outer());
}

TEST(RecordOverlayTest, MergedNestedRecordsAreSharedUntilCopied) {
    const Record first = Outer();
    Record second;
    second.AddInt64(L"extra", 1);
    Record merged = Record::MergeRecords(first, second, false);
    EXPECT_EQ(merged.Overlay()->Pairs(), (Pairs{{1, 0}, {2, 1}}));
    // Merging keeps the very nested record of the first operand, so until a copy is made, a write
    // through one would show in the other.
    EXPECT_EQ(&merged[L"child"].Ref<Record>(), &first[L"child"].Ref<Record>());
    const Record copy(merged);
    // Copying the merged record is what gives it a nested record of its own.
    EXPECT_NE(&copy[L"child"].Ref<Record>(), &first[L"child"].Ref<Record>());

    Record target = Outer();
    target.MergeWith(second, false);
    // The fields of the argument go after the existing ones, so the indexes in the pairs stay
    // valid.
    EXPECT_EQ(target.ToString(), L"{id: 7, child: {x: 1, y: 2}, other: null, extra: 1}");
}

}  // namespace
}  // namespace ovra
