// Nested record sets (type 21) as field values and through fields: sharing, identity against
// equality, refused text, the setters, typed access and copies that share rows until written.
#include <gtest/gtest.h>

#include <sstream>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/field_value_builders.h"
#include "base/fields/fields_test_support.h"
#include "base/fields/test_field_values.h"
#include "base/recordset/record_set_test_support.h"

namespace ovra {
namespace {

using fields_test::kNullState;

using fields_test::ThrownMessage;
using recordset_test::KeyedSet;
using SetValue = FieldValue<std::shared_ptr<RecordSet>>;

// Makes a new heap object on each call, so two calls with the same ids give equal sets that are
// never the same one. The texts expected below show the rows: id 4 becomes {id: 4, name: "n4"},
// with the id in column 0 and the name in column 1.
std::shared_ptr<RecordSet> Shared(const std::vector<long>& ids) {
    return std::make_shared<RecordSet>(KeyedSet(ids));
}

// IsEqual goes by contents while IsEqualValue goes by the pointer held, so a copied set passes the
// first and fails the second.
TEST(RecordSetFieldValueTest, SharesTheSetAndTellsIdentityFromEquality) {
    SetValue first(Shared({1, 2}), false, false);
    SetValue shared(kNullState);
    shared.Assign(first);
    EXPECT_EQ(shared.Content().get(), first.Content().get());
    EXPECT_TRUE(shared.IsEqualValue(first));
    // Assign handed over the pointer and not the rows, so a cell written through one value must
    // show up through the other.
    shared.Content()->MutableCell(0, 1).Set(StringView(L"changed"));
    EXPECT_EQ(first.Content()->Get<std::wstring>(0, 1), L"changed");

    // Copied after the write above, so the rows match the changed set although the object is a new
    // one.
    SetValue equal(std::make_shared<RecordSet>(*first.Content()), false, false);
    EXPECT_TRUE(equal.IsEqual(first));
    EXPECT_FALSE(equal.IsEqualValue(first));
    // The content hash of a set is its row count plus one, 3 for both sets here, so equal sets
    // cannot hash apart.
    EXPECT_EQ(equal.Hash(), first.Hash());
    // This set also has two rows and so the same content hash as the first; only the comparison of
    // the rows tells them apart.
    EXPECT_FALSE(SetValue(Shared({1, 3}), false, false).IsEqual(first));
    EXPECT_FALSE(SetValue(Shared({1}), false, false).IsEqual(first));
    EXPECT_EQ(first.ToString(), L"[{id: 1, name: \"changed\"}, {id: 2, name: \"n2\"}]");
    EXPECT_EQ(ThrownMessage([&] { first.IsLess(equal); }),
              L"No comparison supported for this field type");
}

// A present value with an empty pointer is written as the word null, whereas a value in the null
// state throws.
TEST(RecordSetFieldValueTest, WritesItsTextOrNullToNarrowStreams) {
    struct Case {
        const char* name;
        std::shared_ptr<RecordSet> set;
        std::string written;
    };
    const Case cases[] = {
        {"rows", Shared({4}), "[{id: 4, name: \"n4\"}]"},
        {"no rows", Shared({}), "[]"},
        {"empty pointer", nullptr, "null"},
    };
    for (const Case& c : cases) {
        SetValue value(c.set, false, false);
        std::ostringstream out;
        // The stream is not empty at the start, so the result must be the distance written and not
        // the end position: for "[]" it is 3 - 1 = 2.
        out << "x";
        EXPECT_EQ(value.WriteTo(out), static_cast<std::streamoff>(c.written.size())) << c.name;
        EXPECT_EQ(out.str(), "x" + c.written) << c.name;
    }
    // Equal compares the pointers first and never dereferences an empty one: two empty pointers
    // are equal, and an empty pointer differs even from a set without rows.
    EXPECT_TRUE(SetValue(nullptr, false, false).IsEqual(SetValue(nullptr, false, false)));
    EXPECT_FALSE(SetValue(nullptr, false, false).IsEqual(SetValue(Shared({}), false, false)));

    // CheckHasValue runs before anything is written, so the null state ends in the exception.
    SetValue null(kNullState);
    std::ostringstream none;
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { null.WriteTo(none); }),
              L"Чтение значения из пустого поля!");
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { null.Value(); }),
              L"Чтение значения из пустого поля!");
}

// Even the text "null", which a navigation value accepts as a way to become null, is refused here,
// and the refusal leaves the value's state alone.
TEST(RecordSetFieldValueTest, TextIsRefusedAndStreamsReadNothing) {
    SetValue null(kNullState);
    for (const wchar_t* text : {L"null", L"[]"}) {
        EXPECT_EQ(ThrownMessage([&] { null.FromString(StringView(text)); }),
                  L"Метод FieldValue<RecordSet>::FromString запрещен.");
    }
    EXPECT_FALSE(null.HasValue());

    // A narrow read drops the set yet marks the value present, so HasValue is true while the
    // pointer is empty. The stream stays at its first character.
    SetValue value(Shared({1}), false, false);
    std::istringstream narrow("bytes");
    value.ReadFrom(narrow);
    EXPECT_TRUE(value.HasValue());
    EXPECT_EQ(value.Content(), nullptr);
    EXPECT_EQ(narrow.peek(), 'b');

    const std::shared_ptr<RecordSet> set = Shared({2});
    // The wide read differs from the narrow one: it also consumes nothing, but the value keeps the
    // very same set.
    SetValue kept(set, false, false);
    std::wistringstream wide(L"text");
    kept.ReadFrom(wide);
    EXPECT_EQ(kept.Content(), set);
    EXPECT_EQ(wide.peek(), L't');

    // The writability check comes before the pointer is reset, so a refused read leaves the set in
    // place.
    SetValue readOnly(Shared({1}), false, true);
    EXPECT_EQ(ThrownMessage<FieldNotWritableException>([&] { readOnly.ReadFrom(narrow); }),
              L"Запрещена запись данных в поле!");
    EXPECT_NE(readOnly.Content(), nullptr);
}

TEST(RecordSetFieldValueTest, BuiltForItsFieldType) {
    // Raw bytes used for two values in turn. They must be aligned for and as large as the value
    // type, and each value must be destroyed by hand before the bytes are used again.
    alignas(std::max_align_t) unsigned char storage[sizeof(SetValue)];
    ASSERT_TRUE(HasFieldValue(ftRECORD_SET));
    ASSERT_EQ(FieldValueSize(ftRECORD_SET), sizeof(SetValue));
    // Without a content pointer a value that may not be null starts as not set, since null is no
    // legal state for it.
    FieldData* notNullable =
        detail::ConstructFieldValue(storage, ftRECORD_SET, true, false, nullptr);
    EXPECT_TRUE(notNullable->IsNotSet());
    notNullable->~FieldData();

    const std::shared_ptr<RecordSet> set = Shared({1});
    // The last argument is the address of the shared pointer itself, not of the set; the value
    // takes a share in the same set.
    FieldData* withValue = detail::ConstructFieldValue(storage, ftRECORD_SET, false, false, &set);
    EXPECT_EQ(dynamic_cast<SetValue&>(*withValue).Content(), set);
    // Nothing else would run the destructor on this storage, and the value's share in the set
    // would never be released.
    withValue->~FieldData();
}

// A set passed by reference is copied, one passed by shared pointer is shared, and an empty
// pointer makes the field null.
TEST(RecordSetFieldTest, SettersCopyShareOrClear) {
    Field field(ftRECORD_SET, false);
    EXPECT_TRUE(field.IsNull());
    const std::shared_ptr<RecordSet> set = Shared({1, 2});

    field.Set(*set);
    // Refers to the object the field owns at this moment. Storing another set further down may
    // destroy it, so held must not be used after that.
    RecordSet& held = field.Ref<RecordSet>();
    EXPECT_NE(&held, set.get());
    EXPECT_TRUE(held == *set);
    EXPECT_TRUE(held.SharesImpl());
    field.Set(held);  // the very set it holds: nothing happens
    EXPECT_EQ(&field.Ref<RecordSet>(), &held);

    // The copy shares the rows only until one side writes.
    held.MutableCell(0, 0).Set(10L);
    EXPECT_EQ(set->Get<long>(0, 0), 1);

    field.Set(set);
    EXPECT_EQ(&field.Ref<RecordSet>(), set.get());
    // This getter hands out the shared pointer itself, which To with the pointer type refuses to
    // do.
    EXPECT_EQ(IField::FldGetter<std::shared_ptr<RecordSet>>::To(field), set);

    RecordSet moved = KeyedSet({7});
    field.Set(std::move(moved));
    EXPECT_EQ(field.Ref<RecordSet>().Get<long>(0, 0), 7);
    EXPECT_EQ(moved.Size(), 1u);  // record sets have no move: the source keeps its rows

    // Through a field an empty pointer means null, unlike in the constructor of the value object,
    // where it gives a present value without a set.
    field.Set(std::shared_ptr<RecordSet>());
    EXPECT_TRUE(field.IsNull());

    // A field that may not be null begins as not set, and an empty pointer is refused because it
    // would make the field null.
    Field notNullable(ftRECORD_SET, true);
    EXPECT_TRUE(notNullable.IsValueNotSet());
    EXPECT_EQ(ThrownMessage<FieldNotNullableException>(
                  [&] { notNullable.Set(std::shared_ptr<RecordSet>()); }),
              L"Ошибка! Произошла попытка присвоить NULL-значение полю \"поле без имени\"! "
              L"Данному полю запрещено присваивать NULL!");

    // Nested records and record sets are separate field types, so a record field does not take a
    // set.
    Field record(ftRECORD, false);
    EXPECT_THROW(record.Set(set), FieldTypeMismatchException);
}

TEST(RecordSetFieldTest, TypedAccessCopiesOrRefusesPointers) {
    Field field(ftRECORD_SET, false);
    // On a null field Optional answers with an empty result where To throws.
    EXPECT_FALSE(field.Optional<RecordSet>());
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { field.To<RecordSet>(); }),
              L"Чтение значения из пустого поля!");

    field.Set(Shared({1, 2}));
    // To gives an independent set: writing 9 into row 1 of the copy leaves the 2 held by the
    // field.
    RecordSet copy = field.To<RecordSet>();
    copy.MutableCell(1, 0).Set(9L);
    EXPECT_EQ(field.Ref<RecordSet>().Get<long>(1, 0), 2);
    EXPECT_EQ(field.Optional<RecordSet>()->Size(), 2u);
    // The unary plus turns both lambdas into plain function pointers of one type, which the braced
    // list needs. The field holds a set here, so the refusal comes from the pointer type asked for
    // and not from a missing value.
    for (auto read : {+[](const Field& f) { f.To<std::shared_ptr<RecordSet>>(); },
                      +[](const Field& f) { f.Optional<std::shared_ptr<RecordSet>>(); }}) {
        EXPECT_EQ(ThrownMessage([&] { read(field); }),
                  L"Нельзя брать указатель на RecordSet по значению!");
    }
    EXPECT_EQ(field.ToString(), L"[{id: 1, name: \"n1\"}, {id: 2, name: \"n2\"}]");

    // A present value without a set (after a narrow read) is refused, not dereferenced.
    std::istringstream in("");
    field.ReadFrom(in);
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { field.Ref<RecordSet>(); }),
              L"Чтение значения из пустого поля!");
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { field.To<RecordSet>(); }),
              L"Чтение значения из пустого поля!");
}

// Copying a record gives the copy a nested set object of its own. Equality is checked before the
// row is added, since afterwards the two records differ.
TEST(RecordSetFieldTest, CloneHoldsTheSameSetAndRecordsCopyIt) {
    Record outer;
    outer.AppendField(L"rows", ftRECORD_SET, 0).Set(Shared({1}));
    const Record copy(outer);
    EXPECT_TRUE(copy == outer);
    EXPECT_NE(&copy[L"rows"].Ref<RecordSet>(), &outer[L"rows"].Ref<RecordSet>());
    // Adds a row to the outer record's set only: the copy stays at one row, and the new row shows
    // null in both columns.
    outer[L"rows"].Ref<RecordSet>().AddRow();
    EXPECT_EQ(copy[L"rows"].Ref<RecordSet>().Size(), 1u);
    EXPECT_EQ(outer.ToString(), L"{rows: [{id: 1, name: \"n1\"}, {id: null, name: null}]}");
}

}  // namespace
}  // namespace ovra
