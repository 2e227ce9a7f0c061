// Creation, initialisation, copying and the state checks of fields.
#include <gtest/gtest.h>

#include <sstream>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/field_value.h"
#include "base/fields/field_value_builders.h"
#include "base/fields/fields_test_support.h"
#include "base/records/fld_format.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;

// Option bits of a format, not bits of a value's state word. The numbers overlap: 1u << 4 is 0x10,
// which in field_state is the not-set bit, while read-only is 0x4 there.
constexpr uint64_t kReadOnly = 1u << 4;
constexpr uint64_t kStartsNotSet = 1u << 5;
const wchar_t kNotInitialized[] = L"Интерфейс поля используется до инициализации!";

TEST(FieldLifecycleTest, UninitialisedFieldAnswersQueriesAndRefusesTheRest) {
    Field field;
    EXPECT_FALSE(field.IsInitialized());
    // Without a value object both IsNull and ContainsValue answer false, so neither can stand for
    // the negation of the other; IsValueNotSet is the query that answers true.
    EXPECT_FALSE(field.IsNull());
    EXPECT_FALSE(field.IsNotNullable());
    EXPECT_FALSE(field.IsReadOnly());
    EXPECT_FALSE(field.ContainsValue());
    EXPECT_TRUE(field.IsValueNotSet());
    EXPECT_FALSE(field.HasOwnData());
    EXPECT_FALSE(field.HasFormat());
    EXPECT_FALSE(field.HasOwnFormat());
    // Sorting is a quiet no-op here, unlike the calls below; an error leaving this line would fail
    // the test.
    field.Sort(true);

    std::ostringstream out;
    // Every lambda has a type of its own, so std::function is what lets them share one array.
    const std::function<void()> refused[] = {
        [&] { field.Type(); },
        [&] { field.Name(); },
        [&] { field.Format(); },
        [&] { field.SetNull(); },
        [&] { field.MarkValueSet(); },
        [&] { field.MarkValueNotSet(); },
        [&] { field.MarkNotSet(); },
        [&] { field.ForceNull(); },
        [&] { field.WriteTo(out); },
        [&] { field.ValueSize(); },
        [&] { field.Clone(nullptr); },
        [&] { field.AssertType(ftINT64); },
    };
    for (const auto& action : refused)
        EXPECT_EQ(ThrownMessage<InterfaceNotInitializedException>(action), kNotInitialized);
}

TEST(FieldLifecycleTest, FieldsOfABareType) {
    struct Case {
        int type;
        bool notNullable;
        const wchar_t* text;
        bool isNull, notSet;
    };
    // A nullable type starts null but not marked as not set, while a not-nullable one starts with
    // a default value, such as 0 for type 6 and 0.00 for type 9. Type 0 is the exception: made not
    // nullable, it is null and not set at once.
    const Case cases[] = {
        {6, false, L"null", true, false},  {6, true, L"0", false, false},
        {0, true, L"null", true, true},    {0, false, L"null", true, false},
        {9, true, L"0.00", false, false},  {11, true, L"", false, false},
        {37, false, L"null", true, false}, {41, true, L"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Field field(FieldType(c.type), c.notNullable);
        EXPECT_TRUE(field.HasOwnData());
        EXPECT_EQ(field.Type(), c.type);
        EXPECT_EQ(field.ToString(), c.text);
        EXPECT_EQ(field.IsNull(), c.isNull);
        EXPECT_EQ(field.IsValueNotSet(), c.notSet);
        EXPECT_EQ(field.ContainsValue(), !c.isNull);
        EXPECT_EQ(field.IsNotNullable(), c.notNullable);
        EXPECT_EQ(field.Name(), L"поле без имени");
    }
    // The default of a not-nullable date is read from the stored content. The cast is unchecked,
    // so its type has to match the field's. The temporary field lives until the end of the full
    // expression, which keeps the reference valid for the call on it.
    EXPECT_EQ(
        static_cast<const FieldValue<Date>&>(Field(ftDATE, true).Value()).Content().DayNumber(),
        0xFFFFFFFEu);
    EXPECT_EQ(static_cast<const FieldValue<DateTime>&>(Field(ftDATE_TIME, true).Value())
                  .Content()
                  .Ticks(),
              0x7FFFFFFFFFFFFFFE);
}

TEST(FieldLifecycleTest, TypesWithoutValueObject) {
    // Type 54 is refused only when not nullable. The nullable form builds without an error but
    // leaves the field uninitialised, so the failure shows at the first use.
    Field nullable54(FieldType(54), false);
    EXPECT_FALSE(nullable54.IsInitialized());
    EXPECT_THROW(nullable54.Type(), InterfaceNotInitializedException);
    for (int type : {54, 2, 10, 22, 55}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ThrownMessage<InvalidFieldTypeException>([&] { Field(FieldType(type), true); }),
                  L"Неверный идентификатор типа поля!");
    }
    // Types 2 and 60 are refused in the nullable form as well.
    EXPECT_THROW(Field(FieldType(2), false), InvalidFieldTypeException);
    EXPECT_THROW(Field(FieldType(60), false), InvalidFieldTypeException);
}

TEST(FieldLifecycleTest, BareFieldHasNoFormat) {
    Field field(ftINT64, false);
    // The family handler must come before the base one: handlers are tried in order, and Exception
    // first would also take a family error and hide the difference this test is about.
    try {
        field.Format();
        ADD_FAILURE() << "no error";
    } catch (const FieldLogicException&) {
        ADD_FAILURE() << "a family error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Field \"поле без имени\" has no field format");
    }
}

TEST(FieldLifecycleTest, InitFollowsTheFormatsOptions) {
    struct Case {
        const char* name;
        uint64_t options;
        bool withDefault;
        const wchar_t* text;
        bool notSet, notNullable, readOnly;
    };
    // A default wins over the starts-not-set option, so that row reads 7 and counts as set. In the
    // last row the default gets in although the field is read-only from the start.
    const Case cases[] = {
        {"nullable", 0, false, L"null", false, false, false},
        {"value only", foVALUE_ONLY, false, L"0", false, true, false},
        {"starts not set", kStartsNotSet, false, L"null", true, false, false},
        {"not set with a default", kStartsNotSet, true, L"7", false, false, false},
        {"read-only default", kReadOnly, true, L"7", false, false, true},
    };
    const long seven = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FldFormat format(L"Код", ftINT64, c.options);
        // The default is passed by address, a long for an ftINT64 field; a null pointer means
        // there is none.
        Field field(format, nullptr, c.withDefault ? &seven : nullptr);
        EXPECT_EQ(field.ToString(), c.text);
        EXPECT_EQ(field.IsValueNotSet(), c.notSet);
        EXPECT_EQ(field.IsNotNullable(), c.notNullable);
        EXPECT_EQ(field.IsReadOnly(), c.readOnly);
        EXPECT_EQ(field.Name(), L"Код");
        // The field refers to the caller's format and does not copy it, so the format has to
        // outlive the field.
        EXPECT_EQ(&field.Format(), &format);
        EXPECT_TRUE(field.HasOwnData());
    }
    EXPECT_THROW(Field(FldFormat(), nullptr, nullptr), InterfaceNotInitializedException);
}

TEST(FieldLifecycleTest, MoneyTakesTheFormatsPrecision) {
    FldFormat format(L"Сумма", ftMONEY, 0);
    format.SetPrecision(4);
    const Decimal value(StringView(L"1.5"), 1);
    // The value comes with one decimal and is brought to the format's four: 1.5 becomes 1.5000.
    EXPECT_EQ(Field(format, nullptr, &value).ToString(), L"1.5000");
    Field null(format, nullptr, nullptr);
    // Even a null money field keeps a zero content in the format's precision, which shows only
    // when the content is read past the null check.
    EXPECT_EQ(static_cast<const FieldValue<Decimal>&>(null.Value()).Content().ToString(),
              L"0.0000");

    // A read-only money format without a default cannot build a field: construction itself ends in
    // the write error. An ftINT64 format with the same option can, as NullAndSetMarks does, and so
    // can money that starts not set.
    FldFormat readOnly(L"Сумма", ftMONEY, kReadOnly);
    EXPECT_EQ(ThrownMessage<FieldNotWritableException>([&] { Field(readOnly, nullptr, nullptr); }),
              L"Запрещена запись данных в поле!");
    FldFormat readOnlyNotSet(L"Сумма", ftMONEY, kReadOnly | kStartsNotSet);
    EXPECT_TRUE(Field(readOnlyNotSet, nullptr, nullptr).IsValueNotSet());

    FldFormat array(L"Суммы", ftMONEY_ARRAY, 0);
    array.SetPrecision(3);
    // The precision reaches each present element, 2 becoming 2.000, while an absent one stays
    // null.
    const OptArray<Decimal> amounts{Decimal(StringView(L"2"), 0), boost::none};
    EXPECT_EQ(Field(array, nullptr, &amounts).ToString(), L"2.000,null");
}

TEST(FieldLifecycleTest, StorageOwnership) {
    FldFormat format(L"Код", ftINT64, 0);
    alignas(16) unsigned char block[64];
    // The value object is built inside the block, so the test stops here if the block is too
    // small. The block is declared before the field and therefore outlives it.
    ASSERT_GE(sizeof(block), FieldValueSize(ftINT64));
    Field inBlock(format, block, nullptr);
    EXPECT_FALSE(inBlock.HasOwnData());
    EXPECT_EQ(static_cast<void*>(&inBlock.Value()), static_cast<void*>(block));

    // Re-initialised with its own block as storage: a fresh block, the old one freed.
    Field owner(format, nullptr, nullptr);
    // Init frees this block, so the pointer serves as an argument and must not be followed after
    // the call.
    void* own = &owner.Value();
    FldFormat text(L"Текст", ftSTRING, 0);
    owner.Init(text, own, nullptr);
    EXPECT_TRUE(owner.HasOwnData());
    owner.Value().FromString(L"abc");
    EXPECT_EQ(owner.ToString(), L"abc");
}

TEST(FieldLifecycleTest, CopiesShareOrCopyTheValue) {
    FldFormat format(L"Код", ftINT64, foVALUE_ONLY);
    Field source(format, nullptr, nullptr);
    source.Value().FromString(L"5");

    {
        // With false the copy shares the source's value object, so the 6 written through it below
        // is read from the source. The inner scope ends the copy before the source is checked
        // again.
        Field shallow(source, false, nullptr, nullptr);
        EXPECT_FALSE(shallow.HasOwnData());
        shallow.Value().FromString(L"6");
        EXPECT_EQ(source.ToString(), L"6");
        shallow.AssertCopiableByReference();
    }
    // Letting go of a shared value leaves it alive for its owner.
    EXPECT_TRUE(source.Value().IsAlive());

    FldFormat other(L"Другой", ftINT64, 0);
    // The other format supplies the name but not the nullability: it lacks foVALUE_ONLY, yet the
    // copy stays not nullable because that bit comes with the copied value.
    Field deep(source, true, nullptr, &other);
    EXPECT_TRUE(deep.HasOwnData());
    EXPECT_TRUE(deep.IsNotNullable());
    EXPECT_EQ(deep.Name(), L"Другой");
    deep.Value().FromString(L"7");
    EXPECT_EQ(source.ToString(), L"6");

    // No format is given, so the clone keeps the source's format by address; only the value is its
    // own.
    std::unique_ptr<IField> clone = source.Clone(nullptr);
    EXPECT_TRUE(clone->HasOwnData());
    EXPECT_EQ(clone->ToString(), L"6");
    EXPECT_EQ(&clone->Format(), &format);
    EXPECT_THROW(Field().Clone(nullptr), InterfaceNotInitializedException);

    Field uninitialised;
    EXPECT_THROW(Field(uninitialised, true, nullptr, nullptr), InterfaceNotInitializedException);

    // An owner refuses to be copied by reference, while the sharing copy above passes the same
    // check.
    EXPECT_EQ(
        ThrownMessage<InterfaceNoncopiableException>([&] { source.AssertCopiableByReference(); }),
        L"Ошибка! Объект поля \"Код\" содержит свой объём данных и не поддерживает "
        L"копирование по ссылке! Используйте клонирование объекта: IField::Clone()");
}

TEST(FieldLifecycleTest, ClonesAndDeepCopiesIntoGivenMemory) {
    Field source(ftSTRING, true);
    source.Value().FromString(L"текст");
    EXPECT_EQ(source.ValueSize(), FieldValueSize(ftSTRING));

    alignas(16) unsigned char storage[128];
    ASSERT_GE(sizeof(storage), FieldValueSize(ftSTRING));
    // A deep copy into given memory: the value is separate from the source's, but the field does
    // not own the memory.
    Field deep(source, true, storage, nullptr);
    EXPECT_FALSE(deep.HasOwnData());
    EXPECT_EQ(static_cast<void*>(&deep.Value()), static_cast<void*>(storage));
    EXPECT_EQ(deep.ToString(), L"текст");
    EXPECT_TRUE(deep.IsNotNullable());
    deep.Release();

    // This memory holds the Field object only. The clone's value object is allocated apart, so the
    // clone still owns its data.
    alignas(Field) unsigned char place[sizeof(Field)];
    IField* clone = source.Clone(place, nullptr);
    EXPECT_EQ(static_cast<void*>(clone), static_cast<void*>(place));
    EXPECT_TRUE(clone->HasOwnData());
    EXPECT_TRUE(clone->Equal(source));
    // The object sits in a local array, so a plain delete would try to free memory that was never
    // allocated.
    DeleteField(*clone);
}

TEST(FieldLifecycleTest, MoveSwapAndRelease) {
    Field a(ftINT64, true);
    Field b(std::move(a));
    EXPECT_FALSE(a.IsInitialized());
    EXPECT_TRUE(b.HasOwnData());
    Field c(ftSTRING, false);
    // The swap leaves c with the 64-bit integer and b with the string; the move assignment below
    // then brings the integer back to b.
    c.Swap(b);
    EXPECT_EQ(c.Type(), ftINT64);
    EXPECT_EQ(b.Type(), ftSTRING);
    b = std::move(c);
    EXPECT_EQ(b.Type(), ftINT64);
    b.Release();
    EXPECT_FALSE(b.IsInitialized());
    EXPECT_FALSE(b.HasOwnData());
}

TEST(FieldLifecycleTest, NullAndSetMarks) {
    FldFormat readOnly(L"Поле", ftINT64, kReadOnly);
    Field readOnlyField(readOnly, nullptr, nullptr);
    // The field is nullable but read-only, and the error still speaks of null: MayBeSetNull
    // requires both the read-only and the not-nullable bit to be clear.
    EXPECT_EQ(ThrownMessage<FieldNotNullableException>([&] { readOnlyField.SetNull(); }),
              L"Поле нельзя задать NULL-значением!");

    Field notNullable(ftINT64, true);
    EXPECT_EQ(ThrownMessage<FieldNotNullableException>([&] { notNullable.SetNull(true); }),
              L"Ошибка! Произошла попытка присвоить NULL-значение полю \"поле без имени\"! Данному "
              L"полю запрещено присваивать NULL!");
    EXPECT_THROW(notNullable.AssertNullable(), FieldNotNullableException);

    // Both barriers are raised at once, and the default gives the field a value to lose, so
    // ForceNull and SetNullUnchecked are shown to pass each of them.
    FldFormat locked(L"Поле", ftINT64, kReadOnly | foVALUE_ONLY);
    const long one = 1;
    Field forced(locked, nullptr, &one);
    forced.ForceNull();
    EXPECT_TRUE(forced.IsNull());
    Field unchecked(locked, nullptr, &one);
    unchecked.SetNullUnchecked();
    EXPECT_TRUE(unchecked.IsNull());
    // Unchecked skips the state bits only; a value object is still required.
    EXPECT_THROW(Field().SetNullUnchecked(), InterfaceNotInitializedException);
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { forced.AssertHasValue(); }),
              L"Ошибка! Произошла попытка доступа к данным поля содержащего неопределённое либо "
              L"NULL-значение! Поле: \"Поле\" содержит NULL либо не инициализировано!");

    Field marks(ftINT64, true);
    // The not-set bit turns the state word from 0x3EBC0002 into 0x3EBC0012. HasValue then fails,
    // so the field reads as null although it may not be set null. Clearing the mark brings the
    // kept content 0 back.
    marks.MarkValueNotSet();
    EXPECT_TRUE(marks.IsValueNotSet());
    EXPECT_TRUE(marks.IsNull());
    marks.MarkValueSet();
    EXPECT_TRUE(marks.ContainsValue());
    EXPECT_EQ(marks.ToString(), L"0");
    IField& through_interface = marks;
    through_interface.MarkNotSet();
    EXPECT_TRUE(marks.IsValueNotSet());
    EXPECT_TRUE(marks.IsNull());
}

TEST(FieldLifecycleTest, TypeAssertions) {
    Field int8(ftINT8, false);
    // Asking for ftINT64 accepts an 8-bit integer field, so this must not throw. The two-type form
    // is stricter: a 32-bit field matches neither ftINT8 nor ftINT16.
    int8.AssertType(ftINT64);
    Field int32(ftINT32, false);
    EXPECT_EQ(ThrownMessage<FieldTypeMismatchException>([&] { int32.AssertType(ftINT8, ftINT16); }),
              L"Ошибка! Поле \"поле без имени\" имеет тип число целое 32 бит отличный от типа "
              L"\"число целое 8 бит\" и типа \"число целое 16 бит\"! Вы пытаетесь работать с "
              L"неправильным типом поля!");
    EXPECT_EQ(ThrownMessage<FieldTypeMismatchException>([&] { int32.AssertType(ftSTRING); }),
              L"Ошибка! Поле \"поле без имени\" имеет тип число целое 32 бит отличный от строка! "
              L"Вы пытаетесь работать с неправильным типом поля!");
}

TEST(FieldLifecycleTest, FactoriesAndLateOperations) {
    EXPECT_TRUE(CreateField(ftINT64)->IsNull());
    auto notNullable = CreateField(ftINT64, true);
    EXPECT_EQ(notNullable->ToString(), L"0");
    EXPECT_THROW(notNullable->SetNull(), FieldNotNullableException);
    EXPECT_FALSE(CreateField()->IsInitialized());

    notNullable->Value().FromString(L"42");
    std::ostringstream out;
    // The answer counts the bytes written, two for "42".
    EXPECT_EQ(notNullable->WriteTo(out), 2);
    EXPECT_EQ(out.str(), "42");

    const OptArray<long> elements{3L, boost::none, 1L, 3L};
    FldFormat arrayFormat(L"Числа", ftINT64_ARRAY, kReadOnly);
    auto array = CreateField(arrayFormat, nullptr, &elements);
    // Sorting goes through although the format is read-only. With unique set, 3, none, 1, 3
    // becomes none, 1, 3: the absent element comes first and the repeated 3 goes.
    array->Sort(true);
    EXPECT_EQ(array->ToString(), L"null,1,3");
    auto unsorted = CreateField(arrayFormat, nullptr, &elements);
    unsorted->SortArray(false);  // the callers' name, repeats kept
    EXPECT_EQ(unsorted->ToString(), L"null,1,3,3");

    alignas(Field) unsigned char place[sizeof(Field)];
    IField* placed = CreateField(place, arrayFormat, nullptr, &elements);
    EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(place));
    EXPECT_EQ(placed->ToString(), L"3,null,1,3");
    alignas(Field) unsigned char sharer[sizeof(Field)];
    // The copy shares the value object of the placed field, so it is deleted first, while the
    // owner is still alive.
    IField* copy = CreateField(sharer, *placed, false, nullptr, nullptr);
    EXPECT_FALSE(copy->HasOwnData());
    EXPECT_EQ(&copy->Value(), &placed->Value());
    DeleteField(*copy);
    DeleteField(*placed);

    // The type is not checked when the format is made; the refusal comes when a field is created
    // from it.
    FldFormat refused(L"Поле", FieldType(10), 0);
    EXPECT_THROW(CreateField(refused, nullptr, nullptr), InvalidFieldTypeException);
}

}  // namespace
}  // namespace ovra
