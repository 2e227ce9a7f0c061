/*
 * Checks that a Record's fields, its format and its lookup by name stay in step while fields are
 * added, renamed, removed, re-scaled and merged. AbcRecord supplies a fresh three-field record,
 * and ExpectNamesAgree compares a record with an ordered list of names and texts. The table-driven
 * test runs chains of edits through both. The later tests cover refused edits, merging and
 * defaults, and show that a record over a shared format refuses edits until CopyOwnFormat gives it
 * its own.
 */
#include <gtest/gtest.h>

#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/records/record.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;

// A starting point with an integer, a string and a money field. The two decimals of c let the
// re-scale case show 3.14 turning into 3.140.
Record AbcRecord() {
    Record record;
    record.AddInt64(L"a", 1);
    record.AddString(L"b", L"два");
    record.AppendField(StringView(L"c"), ftMONEY, PrecisionSetter{2}, 0).Set(StringView(L"3.14"));
    return record;
}

// Every field is found by its name at its own index, with the value it should hold, and
// the format's names agree with the fields'.
void ExpectNamesAgree(const Record& record,
                      const std::vector<std::pair<std::wstring, std::wstring>>& expected) {
    // ASSERT leaves this helper at once when the counts differ, so the loop does not read past the
    // fields.
    ASSERT_EQ(record.Count(), expected.size());
    for (unsigned long i = 0; i < expected.size(); ++i) {
        const auto& [name, text] = expected[i];
        EXPECT_EQ(record.IndexByName(name), i) << name;
        EXPECT_EQ(record[i].Name(), name);
        EXPECT_EQ(record.FieldName(i), name);
        EXPECT_EQ(record[name].ToString(), text) << name;
        // Compares addresses: the lookup by name must yield the very field at i, not an equal one.
        EXPECT_EQ(record.TestField(StringView(name)), &record[i]);
    }
}

TEST(RecordEditingTest, NameIndexAgreesWithFieldsAfterEveryEdit) {
    using Edit = std::function<void(Record&)>;
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        std::vector<std::pair<std::wstring, std::wstring>> expected;
    };
    // Shares b with the test record and brings d, so a merge both replaces (b becomes 20) and
    // appends (d goes last).
    Record other;
    other.AddInt64(L"b", 20);
    other.AddInt64(L"d", 4);
    const Case cases[] = {
        {"add",
         {[](Record& r) { r.AddInt32(L"d", 4); }},
         {{L"a", L"1"}, {L"b", L"два"}, {L"c", L"3.14"}, {L"d", L"4"}}},
        {"rename",
         {[](Record& r) { r.RenameField(L"a", L"z"); }},
         {{L"z", L"1"}, {L"b", L"два"}, {L"c", L"3.14"}}},
        {"rename then reuse the old name",
         {[](Record& r) { r.RenameField(L"b", L"x"); }, [](Record& r) { r.AddString(L"b", L"н"); }},
         {{L"a", L"1"}, {L"x", L"два"}, {L"c", L"3.14"}, {L"b", L"н"}}},
        {"remove middle", {[](Record& r) { r.Remove(1ul); }}, {{L"a", L"1"}, {L"c", L"3.14"}}},
        {"remove unsorted with repeats",
         {[](Record& r) {
             // Removing these one at a time would fail: once c and a are gone, 2 is out of range.
             // The list has to be read as positions before the edit.
             r.Remove(std::vector<unsigned long>{2, 0, 2});
         }},
         {{L"b", L"два"}}},
        {"remove then add",
         {[](Record& r) { r.Remove(std::wstring(L"a")); }, [](Record& r) { r.AddInt64(L"a", 9); }},
         {{L"b", L"два"}, {L"c", L"3.14"}, {L"a", L"9"}}},
        {"re-scale",
         {[](Record& r) { r.SetPrecision(StringView(L"c"), 3); }},
         {{L"a", L"1"}, {L"b", L"два"}, {L"c", L"3.140"}}},
        {"reserve, add many, remove some",
         {[](Record& r) { r.Reserve(16); },
          [](Record& r) {
              for (int i = 0; i < 6; ++i) r.AddInt64(L"n" + std::to_wstring(i), i);
          },
          [](Record& r) {
              // Takes positions 3, 1 and 7 out of nine, so n5 moves from 8 to 5.
              r.Remove(std::vector<std::wstring>{L"n0", L"b", L"n4"});
          }},
         {{L"a", L"1"},
          {L"c", L"3.14"},
          {L"n1", L"1"},
          {L"n2", L"2"},
          {L"n3", L"3"},
          {L"n5", L"5"}}},
        {"merge",
         {[&](Record& r) { r.MergeWith(other, false); }},
         {{L"a", L"1"}, {L"b", L"20"}, {L"c", L"3.14"}, {L"d", L"4"}}},
        {"merge then rename and remove",
         {[&](Record& r) { r.MergeWith(other, false); },
          [](Record& r) { r.RenameField(L"d", L"e"); }, [](Record& r) { r.Remove(0ul); }},
         {{L"b", L"20"}, {L"c", L"3.14"}, {L"e", L"4"}}},
        {"edit a shared copy",
         {[](Record& r) {
             // Both records are edited after the copy is made; r must show q and no trace of k.
             Record keep(r);
             r.RenameField(L"a", L"q");
             keep.AddInt64(L"k", 0);
         }},
         {{L"q", L"1"}, {L"b", L"два"}, {L"c", L"3.14"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record record = AbcRecord();
        for (const Edit& edit : c.edits) edit(record);
        ExpectNamesAgree(record, c.expected);
        // A copy needs a working name index of its own too.
        ExpectNamesAgree(Record(record), c.expected);
    }
}

TEST(RecordEditingTest, SharedFormatsRefuseStructuralChanges) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"x"), ftINT64, 0);
    // Held through a pointer to const, so the record uses the format without owning it.
    const std::shared_ptr<const RecordFormat> shared = format;
    Record row(shared);
    const std::vector<std::function<void()>> changes = {
        [&] { row.AddInt32(L"a", 1); },
        [&] { row.Remove(0ul); },
        [&] { row.RenameField(L"x", L"y"); },
    };
    for (const auto& change : changes)
        EXPECT_NE(ThrownMessage<RecordMustOwnFormatException>(change).find(
                      L"Запись должна иметь собственный формат для добавления записей!"),
                  std::wstring::npos);
    EXPECT_EQ(ThrownMessage([&] { row.Reserve(4); }), L"Data handling error.");
    EXPECT_EQ(ThrownMessage([&] { row.MergeWith(AbcRecord(), false); }),
              L"Невозможно произвести слияние записи не владеющей своим форматом.");
    // Merging into a new record is allowed: x plus a, b and c make 4, and row keeps its one field.
    EXPECT_EQ(Record::MergeRecords(row, AbcRecord(), false).Count(), 4u);
    EXPECT_EQ(row.Count(), 1u);

    // From here row edits its own copy, and the shared format must still hold x alone.
    row.CopyOwnFormat();
    row.AddInt32(L"a", 1);
    row.RenameField(L"x", L"y");
    EXPECT_EQ(shared->FieldName(0), L"x");
    EXPECT_EQ(shared->Count(), 1u);
}

TEST(RecordEditingTest, RefusedEditsLeaveTheRecord) {
    Record record = AbcRecord();
    EXPECT_EQ(ThrownMessage([&] { record.AddInt64(L"b", 1); }),
              L"Ошибка! Поле с именем \"b\" уже входит в формат записи!");
    EXPECT_EQ(ThrownMessage([&] { record.RenameField(L"a", L"b"); }),
              L"Ошибка! Поле с именем \"b\" уже присутствует в формате записи!");
    // Index 0 is valid, but its field must survive because the call is refused as a whole.
    EXPECT_EQ(ThrownMessage<ValueIsOutOfRangeException>([&] {
                  record.Remove(std::vector<unsigned long>{0, 5});
              }),
              L"Индекс 5 выходит за пределы количества полей записи: 3");
    EXPECT_THROW(record.Remove(std::vector<std::wstring>{L"a", L"missing"}),
                 FieldNameNotFoundException);
    // Neither an index past the end nor a rename to the same name is an error here, and neither
    // changes the record.
    record.RemoveIfPresent(5ul);
    record.RenameField(L"a", L"a");
    ExpectNamesAgree(record, {{L"a", L"1"}, {L"b", L"два"}, {L"c", L"3.14"}});
    record.RemoveIfPresent(std::vector<std::wstring>{L"a", L"missing"});
    ExpectNamesAgree(record, {{L"b", L"два"}, {L"c", L"3.14"}});

    // With no fields there is no last index: 0 - 1 wraps in 64 unsigned bits to the number in the
    // message.
    Record empty;
    Field value(ftINT64, false);
    EXPECT_EQ(ThrownMessage<ValueIsOutOfRangeException>(
                  [&] { empty.SetAppendedDefaultValue(value, value); }),
              L"Индекс 18446744073709551615 выходит за пределы количества полей записи: 0");
}

TEST(RecordEditingTest, MergeTakesSecondsFieldsByName) {
    Record first;
    first.AddInt64(L"a", 1);
    first.AddInt64(L"b", 2);
    Record second;
    // Added without a value, so it is null and shows what notNullOnly decides.
    second.AppendField(L"b", ftSTRING, 0);
    second.AddInt64(L"c", 3);
    struct Case {
        bool notNullOnly;
        FieldType bType;
        std::wstring b;
    };
    // With false, the null string replaces b and its type; with true, b stays the integer 2. c is
    // taken either way.
    for (const Case& c : {Case{false, ftSTRING, L"null"}, Case{true, ftINT64, L"2"}}) {
        const Record merged = Record::MergeRecords(first, second, c.notNullOnly);
        ASSERT_EQ(merged.Count(), 3u);
        EXPECT_EQ(merged.TypeOf(1ul), c.bType);
        EXPECT_EQ(merged[L"b"].ToString(), c.b);
        EXPECT_EQ(merged[L"c"].ToLong(), 3);
        EXPECT_EQ(merged.FieldName(0), L"a");
    }
}

TEST(RecordEditingTest, AppendedDefaultsAndTypedAdds) {
    Record record;
    EXPECT_TRUE(record.AddBoolean(L"f", true).GetBool());
    EXPECT_EQ(record.TypeOf(0ul), ftBOOL);
    IField& code = record.AppendField(L"Код", ftINT64, 0);
    Field seven(ftINT64, false);
    seven.Set(7L);
    // The appended field itself takes the default, so it reads 7 without a Set.
    record.SetAppendedDefaultValue(code, seven);
    EXPECT_EQ(record[L"Код"].ToLong(), 7);
    EXPECT_TRUE(record.Format()->FormatOf(1ul).HasDefaultValue());
    // An integer field has no nested format to return.
    EXPECT_THROW(record.NestedRecFormat(L"Код"), FieldFormatInvalidTypeException);
}

}  // namespace
}  // namespace ovra
