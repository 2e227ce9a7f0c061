// Nested records (type 20) and navigations (type 53) as field values and through fields:
// sharing, identity against equality, refused text, the setters, typed access and the
// fields of a nested record.
#include <gtest/gtest.h>

#include <sstream>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/test_field_values.h"
#include "base/records/paging_record.h"
#include "base/records/record.h"
#include "base/recordset/record_set.h"

namespace ovra {
namespace {

using fields_test::kNullState;

using fields_test::ThrownMessage;
using RecordValue = FieldValue<std::shared_ptr<Record>>;
using NavigationValue = FieldValue<dbi::Navigation>;

// Adds x before y, which makes x index 0 and y index 1 for the index tests below. Each call
// creates a separate record.
std::shared_ptr<Record> Point(long x, long y) {
    auto record = std::make_shared<Record>();
    record->AddInt64(L"x", x);
    record->AddInt64(L"y", y);
    return record;
}

// IsEqual compares the fields, IsEqualValue only asks whether both values hold the same record
// object.
TEST(RecordFieldValueTest, SharesTheRecordAndTellsIdentityFromEquality) {
    RecordValue first(Point(1, 2), false, false);
    RecordValue shared(kNullState);
    shared.Assign(first);
    EXPECT_EQ(shared.Content().get(), first.Content().get());
    EXPECT_TRUE(shared.IsEqualValue(first));
    (*shared.Content())[L"x"].Set(5L);
    EXPECT_EQ((*first.Content())[L"x"].ToLong(), 5);

    // Built with 5 because the write through the shared value has already changed x in the first
    // record from 1 to 5.
    RecordValue equal(Point(5, 2), false, false);
    EXPECT_TRUE(equal.IsEqual(first));
    EXPECT_FALSE(equal.IsEqualValue(first));
    // The content hash is the field count plus one, 3 for each of these points. A point (6, 2) has
    // the same one, so an equal hash does not prove equal records.
    EXPECT_EQ(equal.Hash(), first.Hash());
    EXPECT_FALSE(RecordValue(Point(6, 2), false, false).IsEqual(first));
    EXPECT_EQ(first.ToString(), L"{x: 5, y: 2}");
    EXPECT_EQ(ThrownMessage([&] { first.IsLess(equal); }),
              L"No comparison supported for this field type");
}

// Present without a record is a state of its own: it reads as null in text, yet it is not the null
// state, which refuses to be written.
TEST(RecordFieldValueTest, PresentValueWithoutRecordReadsAsNullText) {
    RecordValue empty(std::shared_ptr<Record>(), false, false);
    RecordValue otherEmpty(std::shared_ptr<Record>(), false, false);
    EXPECT_EQ(empty.ToString(), L"null");
    std::ostringstream out;
    // The result is the number of characters written, four for the word null.
    EXPECT_EQ(empty.WriteTo(out), 4);
    EXPECT_EQ(out.str(), "null");
    // Two empty pointers compare equal, and an empty one against a real record is unequal without
    // being dereferenced.
    EXPECT_TRUE(empty.IsEqual(otherEmpty));
    EXPECT_FALSE(empty.IsEqual(RecordValue(Point(1, 1), false, false)));

    RecordValue null(kNullState);
    std::ostringstream none;
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { null.WriteTo(none); }),
              L"Чтение значения из пустого поля!");
}

// Text input is refused outright, while stream input succeeds without consuming a character; the
// narrow read drops the record and the wide read keeps it.
TEST(RecordFieldValueTest, TextIsRefusedAndStreamsReadNothing) {
    RecordValue value(Point(1, 2), false, false);
    RecordValue null(kNullState);
    for (const wchar_t* text : {L"null", L"{x: 1}"}) {
        EXPECT_EQ(ThrownMessage([&] { null.FromString(StringView(text)); }),
                  L"Метод FieldValue<Record>::FromString запрещен.");
    }
    // The refused texts, "null" among them, have not made the value present.
    EXPECT_FALSE(null.HasValue());

    std::istringstream narrow("bytes");
    value.ReadFrom(narrow);
    EXPECT_TRUE(value.HasValue());
    EXPECT_EQ(value.Content(), nullptr);
    EXPECT_EQ(narrow.peek(), 'b');

    RecordValue kept(Point(3, 4), false, false);
    std::wistringstream wide(L"text");
    kept.ReadFrom(wide);
    EXPECT_NE(kept.Content(), nullptr);

    // The check for a read-only value comes first, so the exception is thrown before the record
    // could be dropped.
    RecordValue readOnly(Point(1, 1), false, true);
    EXPECT_EQ(ThrownMessage<FieldNotWritableException>([&] { readOnly.ReadFrom(narrow); }),
              L"Запрещена запись данных в поле!");
}

// A present navigation has an empty text and writes zero characters, so its content cannot be
// recovered from text or from a stream.
TEST(NavigationFieldValueTest, CarriesNothingInTextOrStreams) {
    const dbi::Navigation page(dbi::NavigationPageTag{}, 20, 3, true);
    NavigationValue value(page, false, false);
    EXPECT_EQ(value.ToString(), L"");
    std::ostringstream out;
    EXPECT_EQ(value.WriteTo(out), 0);
    EXPECT_TRUE(out.str().empty());
    EXPECT_TRUE(value.IsEqual(NavigationValue(page, false, false)));
    // Ordering is refused even for a value against itself; there is no shortcut for the same
    // object.
    EXPECT_EQ(ThrownMessage([&] { value.IsLess(value); }),
              L"No comparison supported for this field type");

    // The text is not parsed: whatever it says, apart from "null", the page navigation is replaced
    // by a default one. That navigation reports IsNull, but the value itself stays present.
    value.FromString(L"anything");
    EXPECT_TRUE(value.Content().IsNull());
    // This text changes the state of the value, not its content. From here the text is "null"
    // instead of empty, and writing to a stream throws.
    value.FromString(L"null");
    EXPECT_FALSE(value.HasValue());
    EXPECT_EQ(value.ToString(), L"null");
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { value.WriteTo(out); }),
              L"Чтение значения из пустого поля!");

    // A narrow read also stores a default navigation, so the page given here is lost whatever the
    // stream holds.
    NavigationValue read(page, false, false);
    std::istringstream in("ignored");
    read.ReadFrom(in);
    EXPECT_TRUE(read.Content().IsNull());
}

// Passing a record copies it, passing a shared pointer shares it, and an empty pointer clears the
// field.
TEST(RecordFieldTest, SettersCopyShareOrClear) {
    Field field(ftRECORD, false);
    EXPECT_TRUE(field.IsNull());
    const std::shared_ptr<Record> point = Point(1, 2);

    field.Set(*point);
    // Refers into the record the field holds now; once another record is set this reference may
    // dangle.
    Record& held = field.Ref<Record>();
    EXPECT_NE(&held, point.get());
    EXPECT_TRUE(held == *point);
    field.Set(held);  // the very record it holds: nothing happens
    EXPECT_EQ(&field.Ref<Record>(), &held);

    field.Set(point);
    EXPECT_EQ(&field.Ref<Record>(), point.get());
    Field shared(ftRECORD, false);
    // The setters named for sharing store the pointer just as Set with a shared pointer does, so
    // the address stays the same.
    shared.SetSharedRecord(point);
    EXPECT_EQ(&shared.Ref<Record>(), point.get());
    Field sharedSet(ftRECORD_SET, false);
    const auto set = std::make_shared<RecordSet>();
    sharedSet.SetSharedRecordSet(set);
    EXPECT_EQ(&sharedSet.Ref<RecordSet>(), set.get());
    // The getter returns the stored pointer and so gives access to the shared record, without the
    // refusal that To raises for pointer types.
    EXPECT_EQ(IField::FldGetter<std::shared_ptr<Record>>::To(field), point);

    Record moved = *Point(7, 8);
    field.Set(std::move(moved));
    EXPECT_EQ(field[L"x"].ToLong(), 7);

    // For a field the empty pointer stands for null, so it is accepted only where null is allowed.
    field.Set(std::shared_ptr<Record>());
    EXPECT_TRUE(field.IsNull());

    Field notNullable(ftRECORD, true);
    EXPECT_TRUE(notNullable.IsValueNotSet());
    EXPECT_EQ(ThrownMessage<FieldNotNullableException>(
                  [&] { notNullable.Set(std::shared_ptr<Record>()); }),
              L"Ошибка! Произошла попытка присвоить NULL-значение полю \"поле без имени\"! "
              L"Данному полю запрещено присваивать NULL!");

    // The field type is checked on writing too: a string field refuses a record, and the message
    // names both types.
    Field text(ftSTRING, false);
    EXPECT_EQ(ThrownMessage<FieldTypeMismatchException>([&] { text.Set(point); }),
              L"Ошибка! Поле \"поле без имени\" имеет тип строка отличный от запись! Вы "
              L"пытаетесь работать с неправильным типом поля!");
}

// Reading by value yields a copy of the record, so a shared pointer, which would expose the
// original, cannot be read this way.
TEST(RecordFieldTest, TypedAccessCopiesOrRefusesPointers) {
    Field field(ftRECORD, false);
    EXPECT_FALSE(field.Optional<Record>());
    // On a null field there is no pointer to hand out, so even the pointer type gives an empty
    // result. The same call throws further down, once the field holds a record.
    EXPECT_FALSE(field.Optional<std::shared_ptr<Record>>());
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { field.To<Record>(); }),
              L"Чтение значения из пустого поля!");

    field.Set(Point(1, 2));
    // Writing 9 into the copy must leave the field's own x at 1.
    Record copy = field.To<Record>();
    copy[L"x"].Set(9L);
    EXPECT_EQ(field[L"x"].ToLong(), 1);
    EXPECT_EQ(ThrownMessage([&] { field.To<std::shared_ptr<Record>>(); }),
              L"Нельзя брать указатель на Record по значению!");
    EXPECT_EQ(ThrownMessage([&] { field.Optional<std::shared_ptr<Record>>(); }),
              L"Нельзя брать указатель на Record по значению!");
    EXPECT_EQ(field.ToString(), L"{x: 1, y: 2}");

    // A present value without a record (after a narrow read) is refused, not dereferenced.
    std::istringstream in("");
    field.ReadFrom(in);
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { field.Ref<Record>(); }),
              L"Чтение значения из пустого поля!");
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { field.To<Record>(); }),
              L"Чтение значения из пустого поля!");
}

// A record field forwards its index operators to the nested record, for constant and writable
// access alike.
TEST(RecordFieldTest, NestedFieldsByIndexAndName) {
    Field field(ftRECORD, false);
    field.Set(Point(3, 4));
    const Field& constant = field;
    struct Case {
        const char* name;
        // Points into the record held by the field, so the field must keep that record while the
        // cases are checked.
        const IField* got;
        long expected;
    };
    const Case cases[] = {
        {"unsigned index", &field[1ul], 4},
        {"int index", &field[0], 3},
        {"wide string", &field[std::wstring(L"y")], 4},
        {"pointer", &field[L"x"], 3},
        {"const index", &constant[1ul], 4},
        {"const name", &constant[L"x"], 3},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got->ToLong(), c.expected) << c.name;

    // The operator gives access to the stored field and not to a copy, so the write is visible
    // through Ref.
    field[L"x"].Set(30L);
    EXPECT_EQ(field.Ref<Record>()[L"x"].ToLong(), 30);
    // The negative index is converted to an unsigned 64-bit number, so -1 becomes 2^64 - 1, the
    // 18446744073709551615 in the message, and fails the ordinary check against the two fields.
    EXPECT_EQ(ThrownMessage([&] { field[-1]; }),
              L"Произошла попытка обратится к полю по индексу 18446744073709551615 "
              L"превышающему общее количество полей: 2");
    EXPECT_EQ(ThrownMessage<FieldNameNotFoundException>([&] { field[L"z"]; }),
              L"Ошибка! Имя поля \"z\" не найдено в формате записи!");

    // The string field holds a value, so it is the field type that makes the index operator throw,
    // not a missing value.
    Field text(ftSTRING, false);
    text.Set(StringView(L"a"));
    EXPECT_EQ(ThrownMessage<FieldTypeMismatchException>([&] { text[0]; }),
              L"Ошибка! Поле \"поле без имени\" имеет тип строка отличный от запись! Вы "
              L"пытаетесь работать с неправильным типом поля!");
}

// A navigation field takes a navigation as it is, or a record with paging fields that is converted
// into one.
TEST(NavigationFieldTest, TakesNavigationsAndPagingRecords) {
    Field field(ftNAVIGATION, false);
    const dbi::Navigation offset(dbi::NavigationOffsetTag{}, 10, 5, false);
    field.Set(offset);
    EXPECT_TRUE(field.Ref<dbi::Navigation>() == offset);

    Record paging;
    // Page 2 with a page size of 10 gives the offset 2 * 10 = 20, so pages are counted from zero.
    paging.AddInt64(L"Страница", 2);
    paging.AddInt64(L"РазмерСтраницы", 10);
    field.Set(paging);
    EXPECT_EQ(field.Ref<dbi::Navigation>().Type(), dbi::ntPAGE);
    EXPECT_EQ(field.To<dbi::Navigation>().Offset(), 20);

    Field record(ftRECORD, false);
    EXPECT_THROW(record.Set(offset), FieldTypeMismatchException);
}

}  // namespace
}  // namespace ovra
