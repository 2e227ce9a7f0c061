/*
 * Exercises RecordFormat with GoogleTest, above all the agreement between field order and the name
 * index. One helper builds a small three-field format, another compares a format with the expected
 * names, position by position. Tests of refused operations check the exception, often with its
 * exact text, and then look at the format again to see that nothing moved. Each test builds its
 * own formats, so none relies on another having run first.
 */
#include "base/records/record_format.h"

#include <gtest/gtest.h>

#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"

namespace ovra {
namespace {

using fields_test::LogLinesOf;
using fields_test::ThrownMessage;

// Gives each caller a fresh format with a, b and c at indexes 0, 1 and 2; the counts, indexes and
// error texts expected by its callers rest on these three fields.
std::shared_ptr<RecordFormat> AbcIntFormat() {
    auto format = CreateRecFormat(L"Тест");
    for (const wchar_t* name : {L"a", L"b", L"c"}) format->Add(StringView(name), ftINT64, 0);
    return format;
}

// Every field is found by its name at its own index, and nothing else is found.
void ExpectIndexAgrees(const RecordFormat& format, const std::vector<std::wstring>& names) {
    // A wrong count leaves the helper at once, since the loop could otherwise ask for an index
    // past the end and get an exception instead of a readable failure. With equal counts, no
    // surplus field can go unnoticed.
    ASSERT_EQ(format.Count(), names.size());
    for (unsigned long i = 0; i < names.size(); ++i) {
        EXPECT_EQ(format.FieldName(i), names[i]);
        EXPECT_EQ(format.IndexByName(names[i]), i) << names[i];
    }
}

TEST(RecordFormatTest, NameLookupIsExact) {
    auto format = AbcIntFormat();
    // Differs from the field at index 0 in case only, so finding it at 3 shows that lookup does
    // not fold case.
    format->Add(std::wstring(L"A"), ftSTRING, 0);
    EXPECT_EQ(format->TestName(L"b"), 1u);
    // A miss is reported as Count(), here 4 after the extra append, and not by an exception.
    EXPECT_EQ(format->TestName(L"x"), 4u);
    EXPECT_EQ(format->IndexByName(L"A"), 3u);
    EXPECT_EQ(format->TypeOf(L"A"), ftSTRING);
    EXPECT_EQ(format->IndexByNameOrThrow(StringView(L"A")), 3u);
    // The unary plus turns each captureless lambda into a plain function pointer. Two lambdas have
    // distinct types, and the braced list needs a single one.
    for (auto lookUp : {+[](const RecordFormat& f) { f.IndexByName(L"x"); },
                        +[](const RecordFormat& f) { f.IndexByNameOrThrow(StringView(L"x")); }})
        EXPECT_EQ(ThrownMessage<FieldNameNotFoundException>([&] { lookUp(*format); }),
                  L"Ошибка! Имя поля \"x\" не найдено в формате записи!");
    EXPECT_EQ(ThrownMessage<ValueIsOutOfRangeException>([&] { format->FormatOf(7); }),
              L"Индекс 7 выходит за пределы количества полей записи: 4");
    // An empty name is an ordinary name.
    format->Add(std::wstring(L""), ftINT32, 0);
    EXPECT_EQ(format->IndexByName(L""), 4u);
}

TEST(RecordFormatTest, RefusedAppendsLeaveTheFormatAsItWas) {
    auto format = AbcIntFormat();
    // The name alone decides: a different type does not make a second b acceptable.
    EXPECT_EQ(ThrownMessage([&] { format->Add(std::wstring(L"b"), ftSTRING, 0); }),
              L"Ошибка! Поле с именем \"b\" уже входит в формат записи!");
    EXPECT_EQ(ThrownMessage<FieldFormatInvalidTypeException>(
                  [&] { format->Add(std::wstring(L"d"), FieldType(60), 0); }),
              L"Неверный тип данных для формата поля!");
    ExpectIndexAgrees(*format, {L"a", L"b", L"c"});
    // Appending d right after its refusal shows that the failed attempt left no trace of the name;
    // a leftover index entry would make this a duplicate.
    format->Add(std::wstring(L"d"), ftSTRING, 0);
    ExpectIndexAgrees(*format, {L"a", L"b", L"c", L"d"});
}

// Edit sequences; after each the name index must agree with the fields.
TEST(RecordFormatTest, NameIndexAgreesAfterEveryEdit) {
    using Edit = std::function<void(RecordFormat&)>;
    // One row of the table: the edits run in order on a fresh a, b, c format, and the names are
    // the fields expected afterwards, in index order.
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {"remove first", {[](RecordFormat& f) { f.Remove(0ul); }}, {L"b", L"c"}},
        {"remove by name", {[](RecordFormat& f) { f.Remove(std::wstring(L"b")); }}, {L"a", L"c"}},
        {"remove many unsorted",
         {[](RecordFormat& f) {
             // Index 2 comes twice and ahead of 0, yet counts once: a and c go, and b slides from
             // index 1 to 0.
             f.Remove(std::vector<unsigned long>{2, 0, 2});
         }},
         {L"b"}},
        {"rename then add old name",
         {[](RecordFormat& f) { f.RenameField(L"a", L"z"); },
          [](RecordFormat& f) { f.Add(std::wstring(L"a"), ftSTRING, 0); }},
         {L"z", L"b", L"c", L"a"}},
        {"rename through the field format",
         {[](RecordFormat& f) { f.FormatOf(1ul).SetName(StringView(L"y")); }},
         {L"a", L"y", L"c"}},
        {"rename to itself",
         {[](RecordFormat& f) { f.RenameField(L"a", L"a"); }},
         {L"a", L"b", L"c"}},
        {"grow past reserved room",
         {[](RecordFormat& f) {
              // Fills indexes 3 to 22 with n0 to n19, which makes 23 fields.
              for (int i = 0; i < 20; ++i)
                  f.Add(std::wstring(L"n") + std::to_wstring(i), ftMONEY, 0);
          },
          [](RecordFormat& f) {
              std::vector<unsigned long> odd;
              // The odd indexes 3 to 21 hold n0, n2 and so on up to n18, so ten fields go and 13
              // stay.
              for (unsigned long i = 3; i < 23; i += 2) odd.push_back(i);
              f.Remove(odd);
          }},
         {L"a", L"b", L"c", L"n1", L"n3", L"n5", L"n7", L"n9", L"n11", L"n13", L"n15", L"n17",
          L"n19"}},
        {"append another format",
         {[](RecordFormat& f) {
             // Destroyed when the edit returns, before the names are checked, so f must hold its
             // own copies of x and y.
             RecordFormat other;
             other.Add(std::wstring(L"x"), ftSTRING, 0);
             other.Add(std::wstring(L"y"), ftDATE, 0);
             f += other;
         }},
         {L"a", L"b", L"c", L"x", L"y"}},
        {"reserve then remove",
         {[](RecordFormat& f) { f.Reserve(64); }, [](RecordFormat& f) { f.Remove(1ul); }},
         {L"a", L"c"}},
    };
    for (const Case& c : cases) {
        // Puts the row's label into failure messages; the failing lines sit in a shared helper and
        // would not tell the rows apart.
        SCOPED_TRACE(c.what);
        auto format = AbcIntFormat();
        for (const Edit& edit : c.edits) edit(*format);
        ExpectIndexAgrees(*format, c.names);
        // A copy must answer lookups just as the edited original does, so its index is checked as
        // well.
        ExpectIndexAgrees(RecordFormat(*format), c.names);
    }
}

TEST(RecordFormatTest, RefusedRenamesAndRemovalsChangeNothing) {
    auto format = AbcIntFormat();
    EXPECT_EQ(ThrownMessage([&] { format->RenameField(L"a", L"b"); }),
              L"Ошибка! Поле с именем \"b\" уже присутствует в формате записи!");
    // A rename made on the field format itself meets the same duplicate check, because the field
    // format has the record format as its owner.
    EXPECT_THROW(format->FormatOf(0ul).SetName(StringView(L"c")), Exception);
    // Index 0 alone would be valid. With 5 beside it the whole call is refused, so a must still be
    // there at the check below.
    EXPECT_EQ(ThrownMessage<ValueIsOutOfRangeException>([&] {
                  format->Remove(std::vector<unsigned long>{0, 5});
              }),
              L"Индекс 5 выходит за пределы количества полей записи: 3");
    // An empty list is accepted and removes nothing.
    format->Remove(std::vector<unsigned long>{});
    ExpectIndexAgrees(*format, {L"a", L"b", L"c"});

    // The clash lies inside the list, not with the format's present fields. Reset has to meet it
    // before giving up the old content, so a, b and c are expected to remain.
    RecordFormat::FormatList twice;
    twice.push_back(CreateFieldFormat(std::wstring(L"a"), ftINT64, 0));
    twice.push_back(CreateFieldFormat(std::wstring(L"a"), ftSTRING, 0));
    EXPECT_EQ(ThrownMessage([&] { format->Reset(twice); }),
              L"Ошибка! Поле с именем \"a\" уже присутствует в формате записи!");
    ExpectIndexAgrees(*format, {L"a", L"b", L"c"});
}

TEST(RecordFormatTest, CopiesAreDeepAndEqualityIgnoresTheFormatName) {
    auto format = AbcIntFormat();
    format->Add(std::wstring(L"Сумма"), ftMONEY, PrecisionSetter{4}, 0);
    format->Add(std::wstring(L"Склад"), ftLINK, StringView(L"Склады"), 0);
    auto copy = format->Clone();
    copy->SetName(L"Другое");
    EXPECT_TRUE(*copy == *format);
    // The precision belongs to the copy's own field format: the two formats now differ, while the
    // original still answers 4.
    copy->FormatOf(L"Сумма").SetPrecision(2);
    EXPECT_TRUE(*copy != *format);
    EXPECT_EQ(format->FormatOf(L"Сумма").Precision(), 4);
    EXPECT_EQ(copy->FormatOf(L"Склад").LinkTarget(), L"Склады");
    copy->Remove(0ul);
    EXPECT_FALSE(copy->Equal(*format));
    EXPECT_EQ(format->Count(), 5u);

    RecordFormat::FormatList list;
    list.push_back(CreateFieldFormat(std::wstring(L"x"), ftSTRING, 0));
    list.push_back(CreateFieldFormat(std::wstring(L"y"), ftDATE, 0));
    RecordFormat filled(L"Список", list);
    ExpectIndexAgrees(filled, {L"x", L"y"});
    // Iteration hands out the format's own objects, not copies, hence the comparison of addresses.
    EXPECT_EQ(&filled.FormatOf(0ul), &*filled.begin());
    std::vector<std::wstring> visited;
    filled.ForEachFormat([&](const IFldFormat& f) { visited.push_back(f.Name()); });
    EXPECT_EQ(visited, (std::vector<std::wstring>{L"x", L"y"}));
}

TEST(RecordFormatTest, DefaultsOfFieldsSurviveRelocation) {
    RecordFormat format;
    FieldDictionary dictionary;
    dictionary.Insert(3, L"x");
    dictionary.Insert(5, L"y");
    // The dictionary's first pair has index 3, so 3 becomes the default.
    format.Add(std::wstring(L"Вид"), ftENUM, dictionary, foVALUE_ONLY);
    // No first pair to default to: the append still succeeds.
    EXPECT_NO_THROW(format.Add(std::wstring(L"Пусто"), ftENUM, FieldDictionary(), foVALUE_ONLY));
    Field seven(ftINT64, false);
    seven.Set(7L);
    format.Add(std::wstring(L"Код"), ftINT64, 0);
    format.SetByDefault(std::wstring(L"Код"), seven);
    // Any append may move the field formats, so these ten follow the setting of both defaults; the
    // values read below must have moved along.
    for (int i = 0; i < 10; ++i) format.Add(std::wstring(L"f") + std::to_wstring(i), ftSTRING, 0);

    struct Case {
        const wchar_t* name;
        std::wstring text;
    };
    const Case cases[] = {{L"Вид", L"3"}, {L"Код", L"7"}};
    for (const Case& c : cases) {
        Field field(format.FormatOf(std::wstring(c.name)), nullptr, nullptr);
        format.InitByDefault(std::wstring(c.name), field);
        // An enumeration prints its index, 3, and not the text x paired with it.
        EXPECT_EQ(field.ToString(), c.text) << c.name;
    }
}

TEST(RecordFormatTest, AppendedCopiesKeepNameTypeDictionaryAndDefault) {
    RecordFormat source;
    FieldDictionary dictionary;
    dictionary.Insert(3, L"x");
    source.Add(std::wstring(L"Вид"), ftENUM, dictionary, foVALUE_ONLY);
    Field seven(ftINT64, false);
    seven.Set(7L);
    source.Add(std::wstring(L"Код"), ftINT64, 0);
    source.SetByDefault(std::wstring(L"Код"), seven);

    RecordFormat copy;
    // The loop reads source and appends to copy, so the reference it holds is not invalidated by
    // the append.
    for (const IFldFormat& format : source) copy.AppendFormatCopy(format);
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_TRUE(copy.Equal(source));
    for (const wchar_t* name : {L"Вид", L"Код"}) {
        Field field(copy.FormatOf(std::wstring(name)), nullptr, nullptr);
        copy.InitByDefault(std::wstring(name), field);
        // The std::wstring operand makes this a comparison of characters; two wchar_t pointers
        // would be compared by address.
        EXPECT_EQ(field.ToString(), name == std::wstring(L"Вид") ? L"3" : L"7") << name;
    }
    // The name at index 0 is already in copy, so the append is refused and the count stays at 2.
    EXPECT_THROW(copy.AppendFormatCopy(source[0ul]), Exception);
    EXPECT_EQ(copy.Count(), 2u);
}

TEST(RecordFormatTest, RecordSizeIsTheSumOfTheValueSlots) {
    RecordFormat format;
    format.Add(std::wstring(L"a"), ftINT64, 0);
    // Measured instead of written as a number, since the slot size depends on the platform's
    // alignment of operator new. One field plus the eight below gives 9 slots.
    const std::size_t one = format.RecordSize();
    EXPECT_GT(one, 0u);
    for (int i = 0; i < 8; ++i) format.Add(std::wstring(L"b") + std::to_wstring(i), ftINT64, 0);
    EXPECT_EQ(format.RecordSize(), 9 * one);
    EXPECT_EQ(format.Count(), 9u);
}

TEST(RecordFormatTest, ValueOnlyWithoutDefaultWarnsOnce) {
    RecordFormat format;
    for (int options : {0, 2})
        EXPECT_EQ(LogLinesOf([&] { format.EnsureAllowNullWhenNoDefaultValue(options); }), "");
    // Comparing the whole captured text, not a part of it, also proves that a single line was
    // logged.
    EXPECT_EQ(LogLinesOf([&] { format.EnsureAllowNullWhenNoDefaultValue(1); }),
              "WARNING\tRecordFormat::Append<T> с параметром foVALUE_ONLY вызван без задания "
              "значения по умолчанию, воспользуйтесь перегрузкой с указанием значения по "
              "умолчанию!\n");
}

}  // namespace
}  // namespace ovra
