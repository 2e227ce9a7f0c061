// Conversions of field values to numbers, number arrays and text, with their range checks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "base/fields/checked_narrow.h"
#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/test_field_values.h"
#include "base/records/fld_format.h"
#include "base/values/tri_flags.h"

namespace ovra {
namespace {

using fields_test::kPlainRangeError;

using Convert = std::function<std::wstring(const IField&)>;

// The outcome of a conversion as text: the value, or the kind of error and its message.
template <class Action>
std::wstring Outcome(Action&& action) {
    // The handler for Exception stands last, since handlers are tried in order and an earlier one
    // for a base class would take the derived errors and hide their kind. The prefix lets a table
    // tell apart errors whose messages are the same.
    try {
        return action();
    } catch (const DeStringifyError& e) {
        return L"parse: " + e.ErrorMessage();
    } catch (const InvalidCastFieldException& e) {
        return L"cast: " + e.ErrorMessage();
    } catch (const FieldReadNullException& e) {
        return L"null: " + e.ErrorMessage();
    } catch (const FieldUndefinedException& e) {
        return L"undefined: " + e.ErrorMessage();
    } catch (const FieldLogicException& e) {
        return L"field: " + e.ErrorMessage();
    } catch (const Exception& e) {
        return L"plain: " + e.ErrorMessage();
    }
}

// Every converter turns its result into text, so conversions with different result types fit into
// one table. They take the interface, as callers holding an IField do.
const Convert kShort = [](const IField& f) { return std::to_wstring(f.ToShort()); };
const Convert kInt = [](const IField& f) { return std::to_wstring(f.ToInt()); };
const Convert kLong = [](const IField& f) { return std::to_wstring(f.ToLong()); };
const Convert kDouble = [](const IField& f) { return ToWString(f.ToDouble()); };
const Convert kShortArray = [](const IField& f) { return ToWString(f.ToShortArray()); };
const Convert kIntArray = [](const IField& f) { return ToWString(f.ToIntArray()); };
const Convert kLongArray = [](const IField& f) { return ToWString(f.ToLongArray()); };
const Convert kFloatArray = [](const IField& f) { return ToWString(f.ToFloatArray()); };
const Convert kDoubleArray = [](const IField& f) { return ToWString(f.ToDoubleArray()); };

// The message is that of a failed narrowing as well; the prefix shows that it came from parsing
// text.
const std::wstring kParsedRange = L"parse: Выход за пределы допустимых значений!";
const std::wstring kReadNull = L"null: Чтение значения из пустого поля!";

// The expected cast error for a field made from a bare type, which reports itself under the
// unnamed field's name.
std::wstring Cast(const wchar_t* type, const wchar_t* target) {
    return std::wstring(L"cast: Нельзя привести значение поля \"поле без имени\" с типом ") + type +
           L" к типу " + target;
}

TEST(FieldConversionsTest, ConversionTable) {
    struct Case {
        // The number of the field type, turned into a FieldType in the loop; 6, for one, is the
        // 64-bit integer.
        int type;
        const wchar_t* value;
        // A reference to one of the converters above. They live at namespace scope and so outlast
        // the table.
        const Convert& convert;
        std::wstring expected;
    };
    // The rows sit on both sides of each limit. Integers may use the whole range of a short, so
    // 32767 and -32768 pass, but reals must stay strictly inside it: 32766.9 and -32767.9 pass,
    // 32767 and -32768 fail. Integers going to double stop at 9007199254740990, and those going to
    // float at 16777215.
    const Case cases[] = {
        {6, L"32767", kShort, L"32767"},
        {6, L"32768", kShort, kPlainRangeError},
        {6, L"-32768", kShort, L"-32768"},
        {3, L"2147483648", kInt, kPlainRangeError},
        {4, L"-2147483648", kInt, L"-2147483648"},
        {6, L"9007199254740990", kDouble, L"9.00719925474099e+15"},
        {6, L"9007199254740991", kDouble, kPlainRangeError},
        {6, L"-9007199254740991", kDouble, kPlainRangeError},
        {6, L"null", kLong, kReadNull},
        {8, L"32767", kShort, kPlainRangeError},
        {8, L"32766.9", kShort, L"32766"},
        {8, L"-32767.9", kShort, L"-32767"},
        {8, L"-32768", kShort, kPlainRangeError},
        {7, L"2.9", kInt, L"2"},
        {7, L"-2.9", kInt, L"-2"},
        {8, L"2147483647", kInt, kPlainRangeError},
        {8, L"1e30", kLong, kPlainRangeError},
        {8, L"nan", kLong, kPlainRangeError},
        {8, L"-9223372036854775808", kLong, kPlainRangeError},
        {8, L"4611686018427387904", kLong, L"4611686018427387904"},
        {8, L"0.25", kDouble, L"0.25"},
        {11, L"70000", kShort, kParsedRange},
        {11, L"70000", kInt, L"70000"},
        {11, L"2147483648", kInt, kParsedRange},
        {11, L"2147483648", kLong, L"2147483648"},
        {11, L"abc", kLong, L"parse: Строка \"abc\" не может быть преобразована в Int64"},
        {11, L"1.5", kDouble, L"1.5"},
        {1, L"true", kShort, L"1"},
        {1, L"false", kDouble, L"0"},
        {14, L"-40000", kShort, kPlainRangeError},
        {14, L"-40000", kLong, L"-40000"},
        {9, L"12", kLong, L"12"},
        {9, L"70000", kShort, kPlainRangeError},
        {9, L"2.5", kDouble, L"2.5"},
        {23, L"5000000000", kInt, kPlainRangeError},
        {23, L"5000000000", kLong, L"5000000000"},
        {48, L"7,Документ", kShort, L"7"},
        {48, L"null,Документ", kLong,
         L"undefined: Ошибка! Попытка обратиться к неинициализированному атрибуту Key ключевого "
         L"поля \"поле без имени\""},
        {15, L"2024-01-01", kLong, Cast(L"дата", L"число целое 64 бит")},
        {37, L"null", kShort, Cast(L"Массив текста", L"число целое 16 бит")},
        {36, L"1,null,70000", kIntArray, L"1,null,70000"},
        {38, L"1,null,70000", kShortArray, kPlainRangeError},
        {39, L"16777215,-3", kFloatArray, L"1.677722e+07,-3"},
        {39, L"16777216", kFloatArray, kPlainRangeError},
        {36, L"9007199254740991", kDoubleArray, kPlainRangeError},
        {36, L"null", kLongArray, kReadNull},
        {47, L"1e39", kFloatArray, kPlainRangeError},
        {46, L"2.9,null,-2.9", kLongArray, L"2,null,-2"},
        {46, L"32767", kShortArray, kPlainRangeError},
        {47, L"0.5", kDoubleArray, L"0.5"},
        {11, L"1", kIntArray, Cast(L"строка", L"Массив чисел целых 32 бит")},
        {37, L"\"1\"", kDoubleArray,
         Cast(L"Массив текста", L"Массив вещественных чисел двойной точности")},
        {6, L"1", kFloatArray, Cast(L"число целое 64 бит", L"Массив вещественных чисел")},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the type number and the source text identify a failing one.
        SCOPED_TRACE(::testing::Message()
                     << c.type << " " << ::testing::PrintToString(std::wstring(c.value)));
        Field field(FieldType(c.type), false);
        // The text goes straight into the value object, past the field's setters. The text "null"
        // leaves the field without a value, which is how the null rows are made.
        field.Value().FromString(StringView(c.value));
        // The conversion runs inside Outcome, so an expected error is compared like a value and
        // does not end the loop.
        EXPECT_EQ(Outcome([&] { return c.convert(field); }), c.expected);
    }
}

// To<long> reads a present integer value without a call and sends everything else to the
// checked conversion: both must answer alike, stale contents of null and not-set values
// included.
TEST(FieldConversionsTest, TypedLongReadAgreesWithTheCheckedConversion) {
    const FldFormat named(L"Сумма", ftINT64, 0);
    const FldFormat readOnly(L"Итог", ftINT64, foVALUE_ONLY | (1u << 4));
    const long seven = 7;
    // This is the message of AssertHasValue. It differs from the one ToLong gives for a null, so
    // the test notices if the typed read skips the assertion.
    const std::wstring nullRead =
        L"null: Ошибка! Произошла попытка доступа к данным поля содержащего неопределённое либо "
        L"NULL-значение! Поле: \"поле без имени\" содержит NULL либо не инициализировано!";
    struct Case {
        const char* name;
        // A factory and not a ready field, so each field is made in the loop and brought into its
        // state just before it is read.
        std::function<Field()> make;
        std::wstring expected;
    };
    // The returned function copies the type and the text pointer, because it runs after this call
    // has ended. The pointers refer to string literals and stay valid.
    const auto holding = [](FieldType type, const wchar_t* text) {
        return [type, text] { return fields_test::Holding(type, text); };
    };
    // The integer rows include the lowest long, which must come through unchanged. The rows for
    // other types show that the typed read keeps the rules of the checked conversion: -2.9 is
    // truncated to -2, while money 12.75 is rounded to 13.
    const Case cases[] = {
        {"int8", holding(ftINT8, L"-5"), L"-5"},
        {"int16", holding(ftINT16, L"-32768"), L"-32768"},
        {"int32", holding(ftINT32, L"2147483647"), L"2147483647"},
        {"int64", holding(ftINT64, L"-9223372036854775808"), L"-9223372036854775808"},
        {"null with a stale content",
         [] {
             // The field held 5 before it became null. A read that looked at the content without
             // checking for a value would answer 5 instead of failing.
             Field field = fields_test::Holding(ftINT64, L"5");
             field.SetNull();
             return field;
         },
         nullRead},
        {"not set with a stale content",
         [] {
             // The same trap for a value marked as not set: the old 5 must not come back.
             Field field = fields_test::Holding(ftINT64, L"5");
             field.MarkValueNotSet();
             return field;
         },
         nullRead},
        {"null of a format", [&] { return Field(named, nullptr, nullptr); },
         L"null: Ошибка! Произошла попытка доступа к данным поля содержащего неопределённое либо "
         L"NULL-значение! Поле: \"Сумма\" содержит NULL либо не инициализировано!"},
        {"read-only of a format", [&] { return Field(readOnly, nullptr, &seven); }, L"7"},
        {"no value object", [] { return Field(); },
         L"field: Интерфейс поля используется до инициализации!"},
        {"double", holding(ftDOUBLE, L"-2.9"), L"-2"},
        {"money, rounded", holding(ftMONEY, L"12.75"), L"13"},
        {"text", holding(ftSTRING, L"77"), L"77"},
        {"text not a number", holding(ftSTRING, L"abc"),
         L"parse: Строка \"abc\" не может быть преобразована в Int64"},
        {"bool", holding(ftBOOL, L"true"), L"1"},
        {"object id", holding(ftOBJECT_ID, L"42,Документ"), L"42"},
        {"date", holding(ftDATE, L"2024-01-01"), Cast(L"дата", L"число целое 64 бит")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Field field = c.make();
        // Read through the interface, since To<long> is offered to code that knows only an IField.
        const IField& read = field;
        EXPECT_EQ(Outcome([&] { return std::to_wstring(read.To<long>()); }), c.expected);
        // The checked route spelled out: assert first, then convert. Without the assertion a null
        // would give the message of the conversion, and the two routes could not be compared by
        // their text.
        EXPECT_EQ(Outcome([&] {
                      read.AssertHasValue();
                      return std::to_wstring(read.ToLong());
                  }),
                  c.expected);
    }
}

// A field reads its type from the format it is bound to, so a format reset, shared, swapped
// or replaced under a field that still holds its integer value object (or the field bound to
// another format) changes what a typed read answers: a type that does not convert refuses
// the read instead of handing out the old integer, an integer type still reads it.
TEST(FieldConversionsTest, TypedLongReadFollowsTheFormatChangedUnderTheField) {
    // The name is a parameter here because it comes from the format, just like the type, and so
    // changes along with it.
    const auto castFrom = [](const wchar_t* name, const wchar_t* type) {
        return std::wstring(L"cast: Нельзя привести значение поля \"") + name + L"\" с типом " +
               type + L" к типу число целое 64 бит";
    };
    // Each change applies to the field's format or the field; `date` outlives the read.
    struct Case {
        const char* name;
        // All three objects are passed in because some changes alter the format under the field
        // and others bind the field to another format.
        std::function<void(Field& field, FldFormat& format, FldFormat& date)> change;
        std::wstring expected;
    };
    // Most changes end with the field seeing the date format, so they share this error. It names
    // the date format's field and not the one the value was set under.
    const std::wstring dateCast = castFrom(L"Срок", L"дата");
    const Case cases[] = {
        {"reset to a date",
         [](Field&, FldFormat& format, FldFormat&) {
             // Only the format is reset. The field keeps the value object holding the integer 5,
             // which must not be read as a date nor returned as a long.
             format.Reset(L"Срок", ftDATE, 0, nullptr, nullptr);
         },
         dateCast},
        {"reset to a 32-bit integer",
         [](Field&, FldFormat& format, FldFormat&) {
             // The new type is another integer width, and integers of all widths are stored as a
             // long, so the 5 can still be read.
             format.Reset(L"Сумма", ftINT32, 0, nullptr, nullptr);
         },
         L"5"},
        {"reset from a UUID format",
         [](Field&, FldFormat& format, FldFormat&) {
             // The source format is local and gone before the field is read, so the reset format
             // must not depend on it afterwards.
             const FldFormat uuid(L"Ключ", ftUUID, 0);
             format.ResetFrom(uuid, true, nullptr, true, nullptr);
         },
         castFrom(L"Ключ", L"универсальный уникальный идентификатор")},
        {"sharing a date format's data",
         [](Field&, FldFormat& format, FldFormat& date) { format.ShareData(date); }, dateCast},
        {"swapped with a date format",
         [](Field&, FldFormat& format, FldFormat& date) { format.Swap(date); }, dateCast},
        {"moved over by a date format",
         [](Field&, FldFormat& format, FldFormat& date) { format = std::move(date); }, dateCast},
        {"bound to a date format instead",
         [](Field& field, FldFormat&, FldFormat& date) { field.SetFormat(&date); }, dateCast},
        {"copied under a date format",
         [](Field& field, FldFormat&, FldFormat& date) {
             // The copy is complete before it is assigned over the field it was made from.
             field = Field(field, true, nullptr, &date);
         },
         dateCast},
        {"cleared", [](Field&, FldFormat& format, FldFormat&) { format.Clear(); },
         L"field: Интерфейс поля используется до инициализации!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both formats are declared before the field, so the field is destroyed first and does not
        // outlive a format it is bound to.
        FldFormat date(L"Срок", ftDATE, 0);
        FldFormat format(L"Сумма", ftINT64, 0);
        Field field(format, nullptr, nullptr);
        // The value is set under the integer format, before the change. The order matters: the
        // test needs an integer value object to exist already when the type changes.
        field.Set(5L);
        c.change(field, format, date);
        const IField& read = field;
        EXPECT_EQ(Outcome([&] { return std::to_wstring(read.To<long>()); }), c.expected);
        // The checked route runs on the same changed field and must give the same text, errors
        // included.
        EXPECT_EQ(Outcome([&] {
                      read.AssertHasValue();
                      return std::to_wstring(read.ToLong());
                  }),
                  c.expected);
    }
}

TEST(FieldConversionsTest, NotANumberFailsTheFloatArrayConversion) {
    // The first element converts without trouble, so a failure can only come from the NaN and
    // shows that a single element fails the whole array.
    const OptArray<double> elements{1.0, std::numeric_limits<double>::quiet_NaN()};
    FldFormat format(L"Числа", ftDOUBLE_ARRAY, 0);
    Field field(format, nullptr, &elements);
    EXPECT_EQ(Outcome([&] { return kFloatArray(field); }), kPlainRangeError);
    EXPECT_EQ(Outcome([&] { return kLongArray(field); }), kPlainRangeError);
    // Double to double copies the elements without a range check, so the NaN is kept and both
    // elements arrive.
    EXPECT_EQ(field.ToDoubleArray().size(), 2u);
}

TEST(FieldConversionsTest, RangeFailuresAreNotLoggedWhileCastAndReadErrorsAre) {
    Field big(ftINT64, false);
    big.Value().FromString(L"70000");
    // 70000 exceeds the largest short, 32767, so the conversion fails, yet nothing may be written
    // to the log.
    EXPECT_EQ(fields_test::LogLinesOf([&] { big.ToShort(); }), "");
    Field null(ftINT64, false);
    // Reading a null goes through ThrowError, which does leave a log line: the level, a tab and
    // the message.
    EXPECT_EQ(fields_test::LogLinesOf([&] { null.ToShort(); }),
              "ERROR\tЧтение значения из пустого поля!\n");
    // This field is null as well, but the type is refused before the value is looked at, so the
    // cast error is what gets logged. Only part of the message is compared.
    Field date(ftDATE, false);
    EXPECT_NE(fields_test::LogLinesOf([&] { date.ToShort(); }).find("Нельзя привести"),
              std::string::npos);
}

TEST(FieldConversionsTest, TextOfFlagsAndEnumerations) {
    FldFormat flagsFormat(L"Флаги", ftFLAGS, 0);
    // The dictionary leaves out 1, so names are found by the number of the flag and not by their
    // place in the list.
    flagsFormat.SetDictionary(BiMap<int, std::wstring>{{0, L"Первый"}, {2, L"Третий"}});
    Field flags(flagsFormat, nullptr, nullptr);
    // A null is answered before the dictionary is consulted.
    EXPECT_EQ(flags.ToString(), L"null");
    TriFlags value;
    value.Set(2, true);
    // The value object is filled from the plain text of the flags, which needs no dictionary.
    flags.Value().FromString(StringView(value.ToString()));
    EXPECT_EQ(flags.ToString(), value.ToString(flagsFormat.Dictionary()));
    // The field adds the dictionary names and the value object knows none, so the two texts must
    // differ. If they were equal, the check above would prove nothing about the names.
    EXPECT_NE(flags.ToString(), flags.Value().ToString());

    // This enumeration has no format with a dictionary; its text is the bare number, so 3 prints
    // as "3".
    Field enumeration(ftENUM, false);
    EXPECT_EQ(enumeration.ToString(), L"null");
    enumeration.Value().FromString(L"3");
    EXPECT_EQ(enumeration.ToString(), L"3");
    // A plain text field takes the default branch, where the value object itself answers "null".
    EXPECT_EQ(Field(ftSTRING, false).ToString(), L"null");
}

// Tests the narrowing on its own, without a field, at the edges the conversions above rely on.
TEST(FieldConversionsTest, CheckedNarrowLimits) {
    struct Case {
        const char* name;
        std::function<void()> convert;
        bool fails;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 9223372036854775807.0 has no exact double and becomes 2^63, one past the largest long. NaN
    // and infinity must fail as well, since casting them to an integer is undefined in C++. For
    // float, integers stop at 2^24-1, while doubles may go up to the largest float, so 3.5e38 is
    // out.
    const Case cases[] = {
        {"double 32766.99 to short", [] { detail::CheckedNarrow<short>(32766.99); }, false},
        {"double 32767 to short", [] { detail::CheckedNarrow<short>(32767.0); }, true},
        {"double -2147483647 to int", [] { detail::CheckedNarrow<int>(-2147483647.0); }, false},
        {"double -2147483648 to int", [] { detail::CheckedNarrow<int>(-2147483648.0); }, true},
        {"double 2^63 to long", [] { detail::CheckedNarrow<long>(9223372036854775807.0); }, true},
        {"double NaN to long", [&] { detail::CheckedNarrow<long>(nan); }, true},
        {"double infinity to int",
         [] { detail::CheckedNarrow<int>(std::numeric_limits<double>::infinity()); }, true},
        {"long 2^53-2 to double", [] { detail::CheckedNarrow<double>(9007199254740990L); }, false},
        {"long 2^53-1 to double", [] { detail::CheckedNarrow<double>(9007199254740991L); }, true},
        {"long 2^24-1 to float", [] { detail::CheckedNarrow<float>(16777215L); }, false},
        {"long -2^24 to float", [] { detail::CheckedNarrow<float>(-16777216L); }, true},
        {"double largest float to float",
         [] { detail::CheckedNarrow<float>(3.4028234663852886e38); }, false},
        {"double beyond float", [] { detail::CheckedNarrow<float>(3.5e38); }, true},
        {"double NaN to float", [&] { detail::CheckedNarrow<float>(nan); }, true},
        {"long to int", [] { detail::CheckedNarrow<int>(2147483648L); }, true},
        {"int to short", [] { detail::CheckedNarrow<short>(-32769); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fails) {
            // The message is compared too, so another exception thrown by mistake would not pass
            // for the range error.
            EXPECT_EQ(fields_test::ThrownMessage(c.convert),
                      L"Выход за пределы допустимых значений!");
        } else {
            EXPECT_NO_THROW(c.convert());
        }
    }
}

}  // namespace
}  // namespace ovra
