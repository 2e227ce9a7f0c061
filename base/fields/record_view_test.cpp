// Record views over fields and the record reader.
#include "base/fields/record_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/records/fld_format.h"

namespace ovra {
namespace {

using fields_test::LogLinesOf;
using fields_test::ThrownMessage;

// A view over fields bound to formats of the given names and types.
class FieldsView : public IRecordView {
public:
    // A plain aggregate, so that tests can write columns as nested braces in name, type, value
    // order.
    struct Column {
        const wchar_t* name;
        FieldType type;
        const wchar_t* value;  // null: the field stays null
    };
    explicit FieldsView(std::vector<Column> columns) {
        for (const auto& column : columns) {
            formats_.push_back(std::make_unique<FldFormat>(column.name, column.type, 0));
            // The field is bound to the format just added; holding formats by unique_ptr keeps
            // each one at its address while the vector grows.
            fields_.push_back(std::make_unique<Field>(*formats_.back(), nullptr, nullptr));
            if (column.value) fields_.back()->Set(StringView(column.value));
        }
    }

private:
    // Needs no range check: At compares the index with the count first, and the inherited name
    // search stays below it.
    const IFieldView& AtImpl(unsigned long index) const override { return *fields_[index]; }
    unsigned long FieldsCountImpl() const override { return fields_.size(); }

    // Declared before fields_ because members are destroyed in reverse order, so the formats
    // outlive the fields bound to them.
    std::vector<std::unique_ptr<FldFormat>> formats_;
    std::vector<std::unique_ptr<Field>> fields_;
};

TEST(RecordViewTest, LookupByPositionAndName) {
    // The name at index 0 is repeated at index 2 with another value, which shows below that a
    // lookup by name takes the first match.
    const FieldsView view(
        {{L"Код", ftINT64, L"1"}, {L"Имя", ftSTRING, L"a"}, {L"Код", ftINT64, L"2"}});
    EXPECT_EQ(view.FieldsCount(), 3u);
    EXPECT_EQ(view.At(1).GetValue<std::wstring>(), L"a");
    EXPECT_EQ(view.At(L"Код").GetValue<long>(), 1);
    EXPECT_EQ(*view.IndexOf(L"Имя"), 1u);
    // The same word with a small first letter finds nothing, since names are compared with case.
    EXPECT_FALSE(view.IndexOf(L"имя"));

    std::wstring message;
    // The inner lambda catches the exception and keeps its text, while the outer call collects
    // what was logged meanwhile. Index 3 equals the count, the smallest index that must fail.
    const std::string log = LogLinesOf(
        [&] { message = ThrownMessage<IndexOutOfBoundsException>([&] { view.At(3); }); });
    EXPECT_EQ(message, L"Индекс поля вышел за границу: 3 >= 3");
    EXPECT_EQ(log, "ERROR\tИндекс поля вышел за границу: 3 >= 3\n");
    EXPECT_EQ(ThrownMessage<FieldNotFoundException>([&] { view.At(L"код"); }),
              L"Ошибка! Имя поля \"код\" не найдено в результате запроса к БД!");
    try {
        view.At(L"нет");
    } catch (const FieldNotFoundException& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_EQ(e.ClassSignature().size(), 2u);
    }
}

TEST(RecordViewTest, ReaderTakesTheFirstFieldWithItsConversions) {
    long number = 7;
    // The temporary view lives until the end of the full expression, long enough for Read to take
    // its value.
    RecordReader<long>::Read(number, FieldsView({{L"Текст", ftSTRING, L"15"}}));
    EXPECT_EQ(number, 15);
    std::wstring text;
    RecordReader<std::wstring>::Read(
        text, FieldsView({{L"Число", ftINT32, L"-4"}, {L"x", ftSTRING, L"y"}}));
    EXPECT_EQ(text, L"-4");
    // GetValue throws before the assignment in Read happens, so number still holds the 15 read
    // earlier.
    EXPECT_THROW(RecordReader<long>::Read(number, FieldsView({{L"Число", ftINT64, nullptr}})),
                 FieldReadNullException);
    EXPECT_EQ(number, 15);
    EXPECT_EQ(ThrownMessage<IndexOutOfBoundsException>(
                  [&] { RecordReader<long>::Read(number, FieldsView({})); }),
              L"Индекс поля вышел за границу: 0 >= 0");
    OptArray<short> shorts;
    // The array elements are narrowed from 64-bit integers to short, and the null element has to
    // survive the conversion.
    RecordReader<OptArray<short>>::Read(shorts, FieldsView({{L"Числа", ftINT64_ARRAY, L"1,null"}}));
    EXPECT_EQ(ToWString(shorts), L"1,null");
}

TEST(RecordViewTest, NamedCallbacksKeepTheirName) {
    struct Callback : INamedCallback {
        void operator()() override {}
    } callback;
    // The explicit wrapping picks the overload: a bare wide literal converts to both std::wstring
    // and StringView, and the call would be ambiguous.
    callback.SetName(std::wstring(L"имя"));
    EXPECT_EQ(callback.Name(), L"имя");
    callback.SetName(StringView(L"другое"));
    EXPECT_EQ(callback.Name(), L"другое");
}

}  // namespace
}  // namespace ovra
