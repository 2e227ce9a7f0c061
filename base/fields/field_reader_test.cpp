// The library's field reader for object tables.
#include "base/fields/field_reader.h"

#include <gtest/gtest.h>

#include <utility>

#include "base/fields/field.h"
#include "base/fields/fields_test_support.h"
#include "base/values/any_value.h"

namespace ovra {
namespace {

TEST(FieldReaderTest, HashTableReaderSharesTheFieldsObjectTable) {
    Field dynamic(ftANY_VALUE, false);
    dynamic.Set(
        HashTable(HashTable::Entry(L"k", AnyValue(1L)), HashTable::Entry(L"x", AnyValue(L"y"))));
    // The old entry shows that a read replaces the table in the caller's variable and does not
    // merge into it.
    HashTable out(HashTable::Entry(L"old", AnyValue(0L)));
    FieldReader<HashTable>::Read(out, dynamic);
    EXPECT_EQ(out, HashTable(HashTable::Entry(L"k", AnyValue(1L)),
                             HashTable::Entry(L"x", AnyValue(L"y"))));
    // Shared, not copied: both handles stand on the same entries.
    const HashTable held = dynamic.GetAnyValue().AsObject();
    // The addresses of the first entries are compared, because equal tables could still be
    // separate copies.
    EXPECT_EQ(&*std::as_const(out).Begin(), &*std::as_const(held).Begin());
}

TEST(FieldReaderTest, HashTableReaderRefusesAValueThatIsNoObject) {
    Field dynamic(ftANY_VALUE, false);
    // An int makes the dynamic value something other than an object, so AsObject throws.
    dynamic.Set(5);
    HashTable out(HashTable::Entry(L"old", AnyValue(0L)));
    EXPECT_EQ(fields_test::ThrownMessage<AnyValueWrongTypeException>(
                  [&] { FieldReader<HashTable>::Read(out, dynamic); }),
              L"Тип значения AnyValue - int и его нельзя получить как object");
    // The exception leaves Read before the assignment to out, so the old entry must still be
    // there.
    EXPECT_EQ(out, HashTable(HashTable::Entry(L"old", AnyValue(0L))));
}

}  // namespace
}  // namespace ovra
