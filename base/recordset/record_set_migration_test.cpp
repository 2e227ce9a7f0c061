/*
 * Checks how a record set takes on another format: as a whole through Migrate, one column at a
 * time through ChangeColumnFormat, and by name through RenameField. The tests start from small
 * sets, change the format and read the cells back by name or position, so a value that landed in
 * the wrong column shows up. Refused changes are followed by a look at the format, which has to be
 * the one from before the call.
 */
#include <gtest/gtest.h>

#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using namespace recordset_test;

// Builds a target format whose column order is the order of the list, which lets a case ask for
// reordered columns.
std::shared_ptr<const RecordFormat> FormatOf(
    std::initializer_list<std::pair<const wchar_t*, FieldType>> fields) {
    auto format = CreateRecFormat();
    for (const auto& [name, type] : fields) format->Add(std::wstring(name), type, 0);
    return format;
}

TEST(RecordSetMigrationTest, ValuesFollowTheirFieldNames) {
    struct Case {
        const char* name;
        std::shared_ptr<const RecordFormat> target;
        RecordSet::RenameMap renames;
        std::vector<long> ids;  // column "id" (or its new name) afterwards, -1 for null
        const wchar_t* idColumn;
    };
    const Case cases[] = {
        {"reordered", FormatOf({{L"name", ftSTRING}, {L"id", ftINT32}}), {}, {1, 2}, L"id"},
        {"renamed", FormatOf({{L"key", ftINT64}}), {{L"id", L"key"}}, {1, 2}, L"key"},
        {"target field without source", FormatOf({{L"other", ftINT64}}), {}, {-1, -1}, L"other"},
        {"two sources into one, later wins",
         FormatOf({{L"id", ftSTRING}}),
         {{L"name", L"id"}},
         {-2, -2},
         L"id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordSet set = KeyedSet({1, 2});
        EXPECT_TRUE(set.Migrate(c.target, c.renames));
        // The set adopts the very format object it was given, so the pointers are compared and not
        // the contents.
        EXPECT_EQ(set.Format().get(), c.target.get());
        const unsigned long column = set.ColumnByName(c.idColumn);
        // -2 marks the case where the column ends up as text. Both id and name lead to the target
        // id there, and reading n1 instead of 1 proves that name, the later source, won.
        if (c.ids[0] == -2) {
            EXPECT_EQ(set.Get<std::wstring>(0, column), L"n1");
            continue;
        }
        EXPECT_EQ(Column(set, column), c.ids);
    }
}

TEST(RecordSetMigrationTest, FailuresLeaveTheSetAsItWas) {
    RecordSet set = KeyedSet({1, 2});
    const std::shared_ptr<const RecordFormat> before = set.Format();
    // The rename sends id to z, but the target has no field z, so the call is refused before the
    // set changes.
    const Thrown rename = ThrownError([&] {
        set.Migrate(FormatOf({{L"id", ftINT64}}), RecordSet::RenameMap{{L"id", L"z"}});
    });
    EXPECT_EQ(rename.code, -1);
    EXPECT_EQ(rename.message,
              L"Неверно указано поле для переименования при преобразовании форматов. Исходное "
              L"поле: \"id\" новое имя поля: z");

    // The names are texts such as n1, which cannot become a 64-bit integer.
    const Thrown conversion = ThrownError([&] { set.Migrate(FormatOf({{L"name", ftINT64}})); });
    EXPECT_EQ(conversion.code, 0);
    EXPECT_EQ(conversion.message,
              L"Мигрировать на указанный формат не удалось, ввиду несовместимостипреобразования "
              L"типов поля name!");
    // Neither failure may leave the set with a new format object or with converted cells.
    EXPECT_EQ(set.Format().get(), before.get());
    EXPECT_EQ(set.Get<std::wstring>(1, 1ul), L"n2");
}

TEST(RecordSetMigrationTest, ChangedColumnMovesToTheEnd) {
    auto three = FormatOf({{L"a", ftINT32}, {L"b", ftINT64}, {L"c", ftINT64}});
    RecordSet set(three);
    set.AddRow();
    // Row 0 becomes a=1, b=2, c=3, so each value tells which column it came from.
    for (unsigned long c = 0; c < 3; ++c) set(0, c, static_cast<long>(c + 1));
    FldFormat text(L"a", ftSTRING, 0);
    set.ChangeColumnFormat(L"a", text);
    // Column a leaves position 0 for position 2 while b and c move up, and its number 1 turns into
    // the text 1.
    EXPECT_EQ(set.Format()->FieldName(2), L"a");
    EXPECT_EQ(set.Format()->TypeOf(2ul), ftSTRING);
    EXPECT_EQ(set.Get<std::wstring>(0, 2ul), L"1");
    EXPECT_EQ(set.Get<long>(0, L"b"), 2);

    FldFormat renamed(L"big", ftINT64, 0);
    // The first argument finds the column and the format carries its new name, so one call changes
    // b to big and keeps the 2.
    set.ChangeColumnFormat(L"b", renamed);
    EXPECT_EQ(set.Get<long>(0, L"big"), 2);
    EXPECT_THROW(set.ChangeColumnFormat(L"nope", renamed), FieldNameNotFoundException);
}

TEST(RecordSetMigrationTest, RenameKeepsRowsAndRefusesPresentNames) {
    RecordSet set = KeyedSet({1});
    set.RenameField(L"name", L"title");
    EXPECT_EQ(set.Get<std::wstring>(0, L"title"), L"n1");
    EXPECT_EQ(set.Row(0).FieldName(1), L"title");
    EXPECT_EQ(ThrownMessage([&] { set.RenameField(L"title", L"id"); }),
              L"Ошибка! Поле с именем \"id\" уже присутствует в формате записи!");
    EXPECT_EQ(set.Format()->FieldName(1), L"title");
    EXPECT_THROW(set.RenameField(L"nope", L"x"), FieldNameNotFoundException);
}

}  // namespace
}  // namespace ovra
