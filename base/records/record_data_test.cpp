/*
 * Exercises the field storage directly, without the Record class on top: appending, removal,
 * copying, format switching and precision. Most cases start from the same three-field format and
 * fill it with known values, then check that values, names and format pointers still agree after a
 * structural change. Refused operations are checked by exception type or message text.
 */
#include "base/records/record_data.h"

#include <gtest/gtest.h>

#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;

constexpr wchar_t kMustOwn[] = L"Запись должна иметь собственный формат для добавления записей!";

// Each call builds a new format, so two records made from it have equal formats but not the same
// one.
std::shared_ptr<RecordFormat> Abc() {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"a"), ftINT64, 0);
    format->Add(std::wstring(L"b"), ftSTRING, 0);
    format->Add(std::wstring(L"c"), ftMONEY, 0);
    return format;
}

void Fill(Record::Data& data) {
    data[0].Set(1L);
    data[1].Set(StringView(L"два"));
    // The money field keeps two decimals here, so 3.456 is held as 3.46, which the removal test
    // reads back.
    data[2].Set(StringView(L"3.456"));
}

TEST(RecordDataTest, AppendingKeepsEarlierValues) {
    Record::Data data;
    EXPECT_EQ(data.Count(), 0u);
    EXPECT_TRUE(data.IsOwnFormat());
    data.AppendField(L"a", ftINT64, 0).Set(1L);
    data.AppendField(L"b", ftSTRING, 0).Set(StringView(L"два"));
    IField& third = data.AppendField(L"c", ftMONEY, PrecisionSetter{3}, 0);
    EXPECT_TRUE(third.IsNull());
    // Each append packs all earlier values into a new block, so the value of a has been moved
    // twelve times by the end. The total is 3 + 10 = 13 fields.
    for (int i = 0; i < 10; ++i) data.AppendField(StringView(L"n" + std::to_wstring(i)), ftDATE, 0);
    EXPECT_EQ(data[StringView(L"a")].ToLong(), 1);
    EXPECT_EQ(data[StringView(L"b")].ToString(), L"два");
    // Compares addresses, not contents: the field must point at the format's present field format,
    // even after the appends have moved it.
    EXPECT_EQ(&data[2].Format(), &data.FormatRef().FormatOf(2ul));
    EXPECT_EQ(data.Count(), 13u);
}

TEST(RecordDataTest, StructuralChangesNeedAFormatOfItsOwn) {
    auto shared = Abc();
    Record::Data data(shared, false, nullptr);
    Fill(data);
    const std::vector<std::function<void()>> changes = {
        [&] { data.AppendField(L"d", ftINT64, 0); },
        [&] { data.Remove(std::vector<unsigned long>{0}); },
        [&] { data.RenameField(L"a", L"z"); },
        [&] { data.SetPrecision(2, 4); },
    };
    // Searches within the message, so trace text around the expected sentence does not matter.
    for (const auto& change : changes)
        EXPECT_NE(ThrownMessage<RecordMustOwnFormatException>(change).find(kMustOwn),
                  std::wstring::npos);
    EXPECT_EQ(data.Count(), 3u);

    // From here on the data has a private copy, and the checks on shared prove that neither the
    // append nor the renaming reaches the original.
    data.CopyOwnFormat();
    data.AppendField(L"d", ftINT64, 0);
    data.RenameField(L"a", L"z");
    EXPECT_EQ(shared->Count(), 3u);
    EXPECT_EQ(shared->FieldName(0), L"a");
    EXPECT_EQ(data[StringView(L"z")].ToLong(), 1);
}

TEST(RecordDataTest, RemoveKeepsValuesAndBoundsChecks) {
    Record::Data data(Abc(), true, nullptr);
    Fill(data);
    // An empty list returns at once and must leave all three fields in place.
    data.Remove(std::vector<unsigned long>{});
    // Takes out the middle field, so c moves from index 2 to 1 and index 2 becomes the first one
    // refused.
    data.Remove(std::vector<unsigned long>{1});
    EXPECT_EQ(data[0].ToLong(), 1);
    EXPECT_EQ(data[1].Name(), L"c");
    EXPECT_EQ(data[StringView(L"c")].ToString(), L"3.46");
    EXPECT_EQ(ThrownMessage([&] { data[2]; }),
              L"Произошла попытка обратится к полю по индексу 2 превышающему общее количество "
              L"полей: 2");
}

TEST(RecordDataTest, CopyFieldsByIndexOrByName) {
    Record::Data target(Abc(), true, nullptr);
    target[1].Set(StringView(L"своё"));
    auto other = CreateRecFormat();
    other->Add(std::wstring(L"c"), ftMONEY, 0);
    other->Add(std::wstring(L"a"), ftINT64, 0);
    // std::move selects the constructor that takes the format over.
    Record::Data source(std::move(other));
    source[0].Set(StringView(L"9.5"));
    source[1].Set(7L);
    // The formats differ, so values go by name: a gets 7 from source field 1, c gets 9.50 from
    // source field 0, and b, which the source lacks, keeps its own text.
    target.CopyFieldsFrom(source);
    EXPECT_EQ(target[0].ToLong(), 7);
    EXPECT_EQ(target[1].ToString(), L"своё");
    EXPECT_EQ(target[2].ToString(), L"9.50");

    Record::Data same(Abc(), true, nullptr);
    // Two separate but equal formats, so this assignment goes by index.
    same = target;
    EXPECT_TRUE(same.Equal(target));
    EXPECT_EQ(same.Object(), L"");
    same.SetObject(L"x");
    EXPECT_EQ(same.Object(), L"x");
}

TEST(RecordDataTest, SetFormatSameTypes) {
    Record::Data data(Abc(), true, nullptr);
    Fill(data);
    auto renamed = CreateRecFormat();
    renamed->Add(std::wstring(L"x"), ftINT64, 0);
    renamed->Add(std::wstring(L"y"), ftSTRING, 0);
    renamed->Add(std::wstring(L"z"), ftMONEY, 0);
    // Other names with the same types in the same order are accepted; the values stay and are then
    // found under the new names.
    data.SetFormatSameTypes(renamed);
    EXPECT_FALSE(data.IsOwnFormat());
    EXPECT_EQ(data[StringView(L"x")].ToLong(), 1);
    EXPECT_EQ(data[2].Name(), L"z");

    auto other = CreateRecFormat();
    other->Add(std::wstring(L"x"), ftINT64, 0);
    other->Add(std::wstring(L"y"), ftDATE, 0);
    other->Add(std::wstring(L"z"), ftMONEY, 0);
    EXPECT_EQ(ThrownMessage([&] { data.SetFormatSameTypes(other); }),
              L"Подмена формата записи невозможна по причине расхождения типов для поля \"y\"");
    // Leaves two fields against three, and the count is compared before the types, so the other
    // message appears.
    other->Remove(0ul);
    EXPECT_EQ(ThrownMessage([&] { data.SetFormatSameTypes(other); }),
              L"Подмена формата записи невозможна по причине расхождения количества полей.");
}

TEST(RecordDataTest, PrecisionRescalesHeldMoneyOnly) {
    Record::Data data(Abc(), true, nullptr);
    data[2].Set(StringView(L"1.23"));
    // The held 1.23 gains digits at precision 4 and reads 1.2300; going down to 1 then rounds it
    // to 1.2.
    data.SetPrecision(2, 4);
    EXPECT_EQ(data[2].ToString(), L"1.2300");
    data.SetPrecision(2, 1);
    EXPECT_EQ(data[2].ToString(), L"1.2");
    EXPECT_EQ(data.FormatRef().FormatOf(2ul).Precision(), 1);
    const std::wstring message =
        ThrownMessage<FieldFormatInvalidTypeException>([&] { data.SetPrecision(1, 2); });
    EXPECT_NE(message.find(L"Неверный тип данных для формата поля!"), std::wstring::npos);
    EXPECT_THROW(data.SetPrecision(5, 2), ValueIsOutOfRangeException);
}

}  // namespace
}  // namespace ovra
