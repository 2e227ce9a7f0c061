/*
 * Exercises the life of a field format: reset and refusal, option bits, default values, copying,
 * sharing and moving, placement in caller memory, and the extras of money, dictionary, link and
 * nested types. Tests build an FldFormat or call CreateFieldFormat, change it through its setters
 * and watch the effect on the format itself, on Field objects made from it or on formats that
 * share its data. Refusals are checked by exception type and often by exact message, which
 * ThrownMessage extracts. Several checks depend on order, because an option or precision change
 * also alters the stored default.
 */
#include "base/records/fld_format.h"

#include <gtest/gtest.h>

#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/records/record_format.h"
#include "base/values/decimal.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;

// These texts are compared in full with the thrown messages, so rewording an exception means
// changing them as well.
constexpr wchar_t kNotInitialized[] = L"Интерфейс поля используется до инициализации!";
constexpr wchar_t kInvalidType[] = L"Неверный тип данных для формата поля!";
constexpr wchar_t kNoncopiable[] = L"Данные интерфейса защищены от копирования!";

// Inserts the pairs in the order written, which lets a test fill a dictionary out of index order.
FieldDictionary DictionaryOf(std::initializer_list<std::pair<int, std::wstring>> pairs) {
    FieldDictionary dictionary;
    for (const auto& [index, name] : pairs) dictionary.Insert(index, name);
    return dictionary;
}

TEST(FldFormatTest, ResetAcceptsTypesBelowSixtyAndLeavesRefusedFormatsUninitialised) {
    FldFormat format;
    format.Reset(L"Указатель", ftPOINTER, 0, nullptr, nullptr);
    EXPECT_TRUE(format.IsInitialized());
    EXPECT_TRUE(format.OwnsData());
    EXPECT_EQ(format.Name(), L"Указатель");

    // 60 is the first refused number. The format was a valid ftPOINTER one before this call, and
    // the failed Reset does not bring that state back.
    EXPECT_EQ(ThrownMessage<FieldFormatInvalidTypeException>(
                  [&] { format.Reset(L"x", FieldType(60), 0, nullptr, nullptr); }),
              kInvalidType);
    EXPECT_FALSE(format.IsInitialized());
    EXPECT_EQ(ThrownMessage<InterfaceNotInitializedException>([&] { format.Name(); }),
              kNotInitialized);

    // A refused special reset drops the old data too.
    format.Reset(L"Код", ftINT64, 0, nullptr, nullptr);
    // The overload with a table name does not accept ftENUM.
    EXPECT_THROW(
        format.Reset(std::wstring(L"Код"), ftENUM, std::wstring(L"Таблица"), 0, nullptr, nullptr),
        FieldFormatInvalidTypeException);
    EXPECT_FALSE(format.IsInitialized());
}

TEST(FldFormatTest, OperationsForOtherTypesAreRefused) {
    FldFormat text(L"Текст", ftSTRING, 0);
    // Getters and setters alike must check the type: none of these operations applies to a string
    // format.
    const std::vector<std::function<void()>> actions = {
        [&] { text.LinkTarget(); },         [&] { text.SetLinkedTable(L"Таблица"); },
        [&] { text.Precision(); },          [&] { text.SetPrecision(3); },
        [&] { text.Dictionary(); },         [&] { text.AddDictionaryEntry(1, L"a"); },
        [&] { text.NestedRecordFormat(); }, [&] { text.MutableNestedRecordFormat(); },
        [&] { text.NestedFormat(); },
    };
    for (const auto& action : actions)
        EXPECT_EQ(ThrownMessage<FieldFormatInvalidTypeException>(action), kInvalidType);

    // With no data there is no type to compare, so the error is the missing initialisation, not
    // the invalid type. Clear is still allowed in this state.
    FldFormat empty;
    EXPECT_EQ(ThrownMessage<InterfaceNotInitializedException>([&] { empty.LinkTarget(); }),
              kNotInitialized);
    EXPECT_NO_THROW(empty.Clear());
    EXPECT_THROW(empty.CheckInitialized(), InterfaceNotInitializedException);
}

TEST(FldFormatTest, OptionAccessorsMapToTheirBits) {
    struct Case {
        void (IFldFormat::*set)(bool);
        bool (IFldFormat::*get)() const;
        int bit;
        // True where the bit stores the opposite of the property: SetNotHierarchy(true) leaves bit
        // 7 clear and SetNotHierarchy(false) sets it.
        bool inverted;
    };
    const Case cases[] = {
        {&IFldFormat::SetValueOnly, &IFldFormat::IsValueOnly, 0, false},
        {&IFldFormat::SetOptionBit1, &IFldFormat::OptionBit1, 1, false},
        {&IFldFormat::SetPrimaryKey, &IFldFormat::IsPrimaryKey, 2, false},
        {&IFldFormat::SetReadOnly, &IFldFormat::IsReadOnly, 4, false},
        {&IFldFormat::SetStartNotSet, &IFldFormat::IsStartNotSet, 5, false},
        {&IFldFormat::SetNotHierarchy, &IFldFormat::IsNotHierarchy, 7, true},
        {&IFldFormat::SetOptionBit10, &IFldFormat::OptionBit10, 10, false},
    };
    for (const Case& c : cases) {
        FldFormat format(L"Поле", ftINT32, 0);
        (format.*c.set)(true);
        // The format starts with options 0, so exactly one bit may appear: SetReadOnly(true) must
        // give 1 << 4, that is 16. For the inverted row nothing changes.
        EXPECT_EQ(format.Options(), c.inverted ? 0u : (uint64_t{1} << c.bit)) << c.bit;
        EXPECT_TRUE((format.*c.get)()) << c.bit;
        (format.*c.set)(false);
        EXPECT_EQ(format.TestOption(c.bit), c.inverted) << c.bit;
        EXPECT_FALSE((format.*c.get)()) << c.bit;
        // Nullable has no bit of its own; it must be the opposite of IsValueOnly whatever other
        // option was touched.
        EXPECT_NE(format.IsNullable(), format.IsValueOnly());
    }
    // Options given as int are widened without sign extension.
    FldFormat wide;
    // -1 must become 0xFFFFFFFF; sign extension would fill the upper 32 bits as well. Bit 40 below
    // therefore starts clear, and setting it shows that options are stored in 64 bits.
    wide.Reset(L"Поле", ftINT32, -1, nullptr, nullptr);
    EXPECT_EQ(wide.Options(), 0xFFFFFFFFu);
    wide.SetOption(40, true);
    EXPECT_TRUE(wide.TestOption(40));
}

TEST(FldFormatTest, DefaultValueFollowsOptionsAndIsDroppedByAnOptionChange) {
    FldFormat format(L"Код", ftINT64, 0);
    EXPECT_FALSE(format.HasDefaultValue());
    Field five(ftINT64, false);
    five.Set(5L);
    format.SetDefaultValue(five, true, nullptr);
    EXPECT_TRUE(format.HasDefaultValue());

    Field target(format, nullptr, nullptr);
    format.ApplyDefaultValue(target);
    EXPECT_EQ(target.ToLong(), 5);
    Field filled(format, nullptr, nullptr);
    format.FillDefault(filled);
    EXPECT_EQ(filled.ToLong(), 5);
    // Filling a field with the default gives it a format of its own, while the field that served
    // as the source of the default stays without one.
    EXPECT_TRUE(filled.HasOwnFormat());
    EXPECT_FALSE(five.HasOwnFormat());
    EXPECT_EQ(format.CreateDefaultField(nullptr)->ToLong(), 5);

    // Bit 6 asks for the current time as default, and turning it on also discards the stored 5.
    // Clearing it again does not restore the 5.
    format.SetOption(6, true);  // no "now" default for integers: the format has none
    EXPECT_FALSE(format.HasDefaultValue());
    format.SetOption(6, false);
    EXPECT_FALSE(format.HasDefaultValue());  // the earlier default went with the change
    FldFormat noNow(L"Строка", ftSTRING, 1u << 6);
    Field text(ftSTRING, false);
    text.Set(StringView(L"abc"));
    // With bit 6 set on a type that cannot use it, applying the default leaves the target alone:
    // "abc" survives. Compare the format without that bit below, which empties its target.
    noNow.ApplyDefaultValue(text);
    EXPECT_EQ(text.ToString(), L"abc");

    // An empty default empties a target holding a value.
    FldFormat plain(L"Код", ftINT64, 0);
    Field holding(plain, nullptr, nullptr);
    holding.Set(3L);
    plain.ApplyDefaultValue(holding);
    EXPECT_TRUE(holding.IsNull());
}

TEST(FldFormatTest, CurrentTimeAndRandomUuidDefaults) {
    struct Case {
        FieldType type;
        uint64_t options;
        bool hasDefault;
    };
    // Bit 6 gives a default to date and time types, bit 8 to ftUUID; on the other types listed the
    // bit is accepted but yields none.
    const Case cases[] = {
        {ftDATE, 1u << 6, true},    {ftTIME, 1u << 6, true}, {ftDATE_TIME, 1u << 6, true},
        {ftSTRING, 1u << 6, false}, {ftUUID, 1u << 8, true}, {ftINT64, 1u << 8, false},
    };
    for (const Case& c : cases) {
        FldFormat format(L"Поле", c.type, c.options);
        EXPECT_EQ(format.HasDefaultValue(), c.hasDefault) << c.type;
        auto field = format.CreateDefaultField(nullptr);
        // A field is created in either case; without a default it just holds no value.
        EXPECT_EQ(field->ContainsValue(), c.hasDefault) << c.type;
    }
    FldFormat uuid(L"Ид", ftUUID, 1u << 8);
    // The value is generated per call, not stored once in the format.
    EXPECT_NE(uuid.CreateDefaultField(nullptr)->GetUuid(),
              uuid.CreateDefaultField(nullptr)->GetUuid());
    // 0x10 is bit 4, read-only. The refusal comes from the target's format; the format supplying
    // the default is writable.
    FldFormat readOnly(L"Ид", ftUUID, 0x10);
    Field locked(readOnly, nullptr, nullptr);
    EXPECT_EQ(ThrownMessage<FieldNotWritableException>([&] { uuid.ApplyDefaultValue(locked); }),
              L"Запрещена запись данных в поле!");
}

TEST(FldFormatTest, CopiesSharingAndEquality) {
    FldFormat source(L"Код", ftINT64, 0);
    // The third argument decides about the data: true makes an independent copy, so the option set
    // on it below does not reach the source; false, used for sharer, refers to the source's data.
    FldFormat copy(nullptr, source, true, nullptr, true, nullptr);
    EXPECT_TRUE(copy.Equal(source));
    copy.SetOption(2, true);
    EXPECT_FALSE(copy.Equal(source));
    EXPECT_TRUE(copy.EqualIgnoringOptions(source));
    // EqualIgnoringOptions forgives the option bit but not a different name in the data.
    copy.SetNameInData(L"Другой");
    EXPECT_FALSE(copy.EqualIgnoringOptions(source));

    FldFormat sharer(nullptr, source, false, nullptr, true, nullptr);
    EXPECT_FALSE(sharer.OwnsData());
    EXPECT_NO_THROW(sharer.CheckDataNotOwned());
    EXPECT_THROW(source.CheckDataNotOwned(), InterfaceNoncopiableException);
    // A rename through the owner shows up in the sharer at once, because both read the same data.
    source.SetName(L"Новое");
    EXPECT_EQ(sharer.Name(), L"Новое");
    EXPECT_TRUE(sharer.Equal(source));

    EXPECT_EQ(ThrownMessage<InterfaceNoncopiableException>([&] { source.CheckDataNotOwned(); }),
              kNoncopiable);

    FldFormat viaShare;
    viaShare.ShareData(source);
    EXPECT_TRUE(viaShare.Equal(source));
    FldFormat uninitialised;
    // Comparing with an uninitialised format throws instead of returning false.
    EXPECT_THROW(source.Equal(uninitialised), InterfaceNotInitializedException);

    // Moving keeps the default bound to the new object.
    FldFormat moved(std::move(copy));
    EXPECT_FALSE(copy.IsInitialized());
    // The default field refers back to its format by address. If the move left that address alone,
    // it would still point at the emptied copy.
    EXPECT_EQ(&moved.DefaultValue().Format(), &moved);
}

TEST(FldFormatTest, FormatsInCallerMemory) {
    // Two separate blocks: one for the format object, one for its data, sized for the
    // DecimalFormat that ftMONEY uses. Both need the alignment, since objects are constructed
    // inside them.
    alignas(std::max_align_t) unsigned char place[sizeof(FldFormat)];
    alignas(std::max_align_t) unsigned char data[sizeof(DecimalFormat)];
    IFldFormat* format = CreateFieldFormat(place, L"Сумма", ftMONEY, 0, data, nullptr);
    EXPECT_FALSE(format->OwnsData());
    EXPECT_EQ(format->Precision(), 2);
    // Cloning without caller memory gives a format that owns its data, yet compares equal.
    auto clone = format->Clone(nullptr, nullptr);
    EXPECT_TRUE(clone->OwnsData());
    EXPECT_TRUE(clone->Equal(*format));
    // The object lives in a stack array, so a plain delete would pass a non-heap address to the
    // deallocator.
    DeleteFieldFormat(*format);
}

TEST(SpecialFldFormatTest, MoneyPrecisionDefaultsAndRoundsAHeldDefault) {
    EXPECT_EQ(FldFormat(L"Сумма", ftMONEY, 0).Precision(), 2);
    // An array of money starts at -1, not at the 2 of a single amount.
    EXPECT_EQ(FldFormat(L"Суммы", ftMONEY_ARRAY, 0).Precision(), -1);
    FldFormat set(nullptr, L"Сумма", ftMONEY, PrecisionSetter{5}, 0, nullptr, nullptr);
    EXPECT_EQ(set.Precision(), 5);

    FldFormat format(L"Сумма", ftMONEY, 0);
    // Six places are set before the value is built, leaving room for the five decimals of 1.23456.
    // The rounding to 1.2346 thus comes from the later SetPrecision(4), which also rewrites the
    // held default.
    format.SetPrecision(6);
    Field value(format, nullptr, nullptr);
    value.Set(StringView(L"1.23456"));
    format.SetDefaultValue(value, true, nullptr);
    format.SetPrecision(4);
    EXPECT_EQ(format.DefaultValue().ToString(), L"1.2346");

    FldFormat nullDefault(L"Сумма", ftMONEY, 0);
    nullDefault.SetPrecision(4);
    EXPECT_EQ(nullDefault.Precision(), 4);
    // Changing the precision must not turn a null default into zero.
    EXPECT_TRUE(nullDefault.DefaultValue().IsNull());
}

TEST(SpecialFldFormatTest, DictionaryKeepsOrderAndFindsFirstMatch) {
    FldFormat flags(L"Флаги", ftFLAGS, 0);
    // The first entry for a name or an index stays: (2, "a") and (1, "c") are dropped without an
    // error, leaving two entries. Index 0 comes first although it was added second.
    flags.AddDictionaryEntry(1, L"a");
    flags.AddDictionaryEntry(0, L"b");
    flags.AddDictionaryEntry(2, L"a");  // name present
    flags.AddDictionaryEntry(1, L"c");  // index present
    EXPECT_EQ(flags.DictionarySize(), 2u);
    EXPECT_EQ(flags.Dictionary().begin()->first, 0);
    EXPECT_EQ(flags.Dictionary().begin()->second, L"b");

    FldFormat yes(L"Ответ", ftENUM, 0);
    yes.AddDictionaryEntry(1, L"Да");
    // Lookup is case-sensitive. The Has... methods answer false for a missing entry, while
    // DictionaryIndex and DictionaryName throw.
    EXPECT_TRUE(yes.HasDictionaryName(L"Да"));
    EXPECT_FALSE(yes.HasDictionaryName(L"да"));
    EXPECT_EQ(ThrownMessage<ValueIsOutOfRangeException>([&] { yes.DictionaryIndex(L"да"); }),
              L"В поле \"Ответ\" имени \"да\" не соответствует ни один индекс из словаря "
              L"флагов/перечисляемого.");
    EXPECT_EQ(ThrownMessage<ValueIsOutOfRangeException>([&] { yes.DictionaryName(7); }),
              L"В поле \"Ответ\" индексу \"7\" не соответствует ни одно имя из словаря "
              L"флагов/перечисляемого.");
    EXPECT_FALSE(yes.HasDictionaryIndex(7));

    FldFormat other(L"Флаги", ftFLAGS, 0);
    other.SetDictionary(DictionaryOf({{0, L"b"}, {1, L"x"}}));
    EXPECT_FALSE(other.Equal(flags));
    // The second SetDictionary replaces the first, otherwise "x" would remain at index 1. The
    // pairs are given in another order than before, which does not matter to Equal.
    other.SetDictionary(DictionaryOf({{1, L"a"}, {0, L"b"}}));
    EXPECT_TRUE(other.Equal(flags));
}

TEST(SpecialFldFormatTest, LinkAndNestedExtras) {
    auto link = CreateFieldFormat(std::wstring(L"Ссылка"), ftLINK, 0);
    // A link without a table gives an empty target, not an exception.
    EXPECT_EQ(link->LinkTarget(), L"");
    link->SetLinkedTable(std::wstring(L"Склад"));
    auto other = CreateFieldFormat(std::wstring(L"Ссылка"), ftLINK, std::wstring(L"Касса"), 0);
    // The linked table takes part in Equal, unlike the nested format further down.
    EXPECT_FALSE(link->Equal(*other));
    other->SetLinkedTable(std::wstring(L"Склад"));
    EXPECT_TRUE(link->Equal(*other));

    // Nested formats are not compared; a clone keeps only the read-only pointer.
    std::shared_ptr<RecordFormat> writable = CreateRecFormat(L"Строка");
    FldFormat nested(nullptr, L"Строки", ftRECORD_SET, std::move(writable), 0, nullptr, nullptr);
    EXPECT_TRUE(nested.MutableNestedRecordFormat());
    auto clone = nested.Clone(nullptr, nullptr);
    EXPECT_FALSE(clone->MutableNestedRecordFormat());
    // The clone points to the same record format object; it is not copied.
    EXPECT_EQ(clone->NestedRecordFormat(), nested.NestedRecordFormat());
    EXPECT_EQ(clone->NestedFormat(), nested.NestedRecordFormat());
    EXPECT_EQ(nested.NestedFormat()->Name(), L"Строка");
    // A null nested format still equals one with a record format, as long as the rest matches.
    FldFormat plain(nullptr, L"Строки", ftRECORD_SET, std::shared_ptr<const RecordFormat>(), 0,
                    nullptr, nullptr);
    EXPECT_TRUE(plain.Equal(nested));
}

}  // namespace
}  // namespace ovra
