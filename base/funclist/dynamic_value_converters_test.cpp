/*
 * Exercises the library's converters through the registry, first that each one is registered and
 * then what it does to values. A value test wraps a source in a ValueParam, asks for another type
 * with Cast, changes the result as a called method would, and calls Restore to carry the change
 * back. It then looks at the source, or at the exception when the value does not fit.
 */
#include <gtest/gtest.h>

#include <boost/optional/optional.hpp>
#include <boost/optional/optional_io.hpp>
#include <memory>
#include <string>
#include <tuple>

#include "base/files/test_temp_folder.h"
#include "base/funclist/data_consumer.h"
#include "base/funclist/dynamic_converter_registry.h"
#include "base/funclist/funclist_test_support.h"
#include "base/funclist/param_casts.h"
#include "base/text/opt_array.h"
#include "base/values/any_value.h"
#include "base/values/hash_table.h"
#include "base/values/mixed_array.h"

namespace ovra {
namespace {

using detail::DynamicConverterRegistry;
using detail::TryCastWithConverter;
using funclist_test::ValueParam;

template <class T>
using Opt = boost::optional<T>;
template <class T>
using Unique = std::unique_ptr<T>;
template <class T>
using Shared = std::shared_ptr<T>;

// An empty tag that carries two types, so a tuple of rows can be created and passed around without
// creating the types themselves.
template <class Target, class Source>
struct Row {};

// The library's registrations: (requested type, type the parameter holds).
using LibraryRows = std::tuple<
    Row<HashTable, AnyValue>, Row<Opt<HashTable>, Opt<AnyValue>>,
    Row<Unique<HashTable>, Unique<AnyValue>>, Row<Shared<HashTable>, Shared<AnyValue>>,
    Row<AnyValue, HashTable>, Row<Opt<AnyValue>, Opt<HashTable>>,
    Row<Unique<AnyValue>, Unique<HashTable>>, Row<Shared<AnyValue>, Shared<HashTable>>,
    Row<MixedArray, AnyValue>, Row<Opt<MixedArray>, Opt<AnyValue>>,
    Row<Unique<MixedArray>, Unique<AnyValue>>, Row<Shared<MixedArray>, Shared<AnyValue>>,
    Row<AnyValue, MixedArray>, Row<Opt<AnyValue>, Opt<MixedArray>>,
    Row<Unique<AnyValue>, Unique<MixedArray>>, Row<Shared<AnyValue>, Shared<MixedArray>>,
    Row<OptArray<short>, OptArray<int>>, Row<OptArray<short>, OptArray<long>>,
    Row<OptArray<int>, OptArray<short>>, Row<OptArray<int>, OptArray<long>>,
    Row<OptArray<long>, OptArray<int>>, Row<OptArray<long>, OptArray<short>>,
    Row<Opt<OptArray<short>>, Opt<OptArray<int>>>, Row<Opt<OptArray<short>>, Opt<OptArray<long>>>,
    Row<Opt<OptArray<int>>, Opt<OptArray<short>>>, Row<Opt<OptArray<int>>, Opt<OptArray<long>>>,
    Row<Opt<OptArray<long>>, Opt<OptArray<int>>>, Row<Opt<OptArray<long>>, Opt<OptArray<short>>>,
    Row<Unique<OptArray<short>>, Unique<OptArray<int>>>,
    Row<Unique<OptArray<short>>, Unique<OptArray<long>>>,
    Row<Unique<OptArray<int>>, Unique<OptArray<short>>>,
    Row<Unique<OptArray<int>>, Unique<OptArray<long>>>,
    Row<Unique<OptArray<long>>, Unique<OptArray<int>>>,
    Row<Unique<OptArray<long>>, Unique<OptArray<short>>>,
    Row<Shared<OptArray<short>>, Shared<OptArray<int>>>,
    Row<Shared<OptArray<short>>, Shared<OptArray<long>>>,
    Row<Shared<OptArray<int>>, Shared<OptArray<short>>>,
    Row<Shared<OptArray<int>>, Shared<OptArray<long>>>,
    Row<Shared<OptArray<long>>, Shared<OptArray<int>>>,
    Row<Shared<OptArray<long>>, Shared<OptArray<short>>>, Row<IDataConsumer, RpcFile>>;

TEST(DynamicValueConverters, TheLibraryFilesAll41) {
    // The rows are 16 for tables and arrays against dynamic values, 6 plain integer arrays, 18
    // integer arrays in holders and 1 data consumer.
    static_assert(std::tuple_size_v<LibraryRows> == 41);
    int served = 0;
    // Unpacks the tuple and runs the check once per row; the template lambda recovers both types
    // from the tag.
    std::apply(
        [&]<class... Rows>(Rows...) {
            auto check = [&]<class Target, class Source>(Row<Target, Source>) {
                // A default value is enough, because the converter is only attached here and
                // converts nothing.
                ValueParam<Source> holder;
                const bool attached =
                    DynamicConverterRegistry::Instance().TryApplyConverter(typeid(Target), holder);
                EXPECT_TRUE(attached) << typeid(Target).name() << " from " << typeid(Source).name();
                served += attached;
                // A parameter of an unrelated type is not served.
                ValueParam<bool> other;
                EXPECT_FALSE(
                    DynamicConverterRegistry::Instance().TryApplyConverter(typeid(Target), other));
            };
            (check(Rows{}), ...);
        },
        LibraryRows{});
    EXPECT_EQ(served, 41);
}

// Stands in for a method asking for its argument. The reference points into the parameter or its
// converter, so it must not be used after either is gone.
template <class T>
T& Cast(detail::IParam& param, bool forWriting = false) {
    void* value = TryCastWithConverter(typeid(T), param, forWriting);
    if (!value) throw std::logic_error("no conversion");
    return *static_cast<T*>(value);
}

TEST(DynamicValueConverters, TablesOutOfDynamicValues) {
    ValueParam<AnyValue> null;
    // Without forWriting the current value has to be a table already, and a default dynamic value
    // is not.
    EXPECT_THROW(Cast<HashTable>(null), AnyValueWrongTypeException);
    ValueParam<AnyValue> filled;
    // With forWriting the converter first puts an empty table into the value, so the same kind of
    // source no longer throws.
    HashTable& table = Cast<HashTable>(filled, true);
    EXPECT_EQ(table.Size(), 0u);
    table.Put(L"a", AnyValue(1));
    filled.Restore();
    EXPECT_EQ(filled.value.ObjectRef()[L"a"].AsInt(), 1);  // the method wrote the value itself

    // A dynamic value made from a table goes back into the table; a value of another kind
    // cannot.
    ValueParam<HashTable> source;
    AnyValue& value = Cast<AnyValue>(source);
    // This changes the converter's own value; the source table gets the new entry only at Restore.
    value.ObjectRef().Put(L"b", AnyValue(2));
    source.Restore();
    EXPECT_EQ(source.value[L"b"].AsInt(), 2);
    // The assignment itself succeeds, as the converter holds any dynamic value. The write-back
    // then asks it for a table and throws.
    Cast<AnyValue>(source) = AnyValue(5);
    EXPECT_THROW(source.Restore(), AnyValueWrongTypeException);

    // Under the AnyValue key the table factory declines an array; the array factory serves.
    ValueParam<MixedArray> array;
    Cast<AnyValue>(array).ArrayRef().Append(AnyValue(3));
    array.Restore();
    EXPECT_EQ(array.value.Size(), 1u);
}

// Emptiness travels both ways: an empty source gives an empty holder, and a holder the method
// empties or fills does the same to the source at Restore.
TEST(DynamicValueConverters, HoldersKeepTheirEmptiness) {
    ValueParam<Opt<AnyValue>> disengaged;
    EXPECT_FALSE(Cast<Opt<HashTable>>(disengaged));
    disengaged.Restore();
    EXPECT_FALSE(disengaged.value);

    // Starts out empty as well; the assignment below engages the converter's holder, and Restore
    // then creates the dynamic value in the source.
    ValueParam<Opt<AnyValue>> engaged;
    Cast<Opt<HashTable>>(engaged) = HashTable();
    engaged.Restore();
    ASSERT_TRUE(engaged.value);
    EXPECT_EQ(engaged.value->GetType(), AnyValue::Object);

    ValueParam<Unique<AnyValue>> owned(std::make_unique<AnyValue>(HashTable()));
    Unique<HashTable>& converted = Cast<Unique<HashTable>>(owned);
    ASSERT_TRUE(converted);
    // Empties only the converter's holder, which has a copy of the table; the source is cleared by
    // the write-back.
    converted.reset();
    owned.Restore();
    EXPECT_FALSE(owned.value);

    ValueParam<Shared<MixedArray>> shared(std::make_shared<MixedArray>());
    Shared<AnyValue>& asValue = Cast<Shared<AnyValue>>(shared);
    // The converter has its own dynamic value, so the appended element reaches the parameter as a
    // new array that Restore puts into its holder.
    asValue->ArrayRef().Append(AnyValue(1));
    shared.Restore();
    EXPECT_EQ(shared.value->Size(), 1u);
}

// The same message is expected whether narrowing fails on the way to the method or on the way
// back.
const std::wstring kOutOfRange = L"Выход за пределы допустимых значений!";

TEST(DynamicValueConverters, IntegerArraysConvertElementByElement) {
    // 70000 is above 32767, the largest short, so the conversion throws even though the elements
    // before it fit.
    ValueParam<OptArray<int>> narrowed(OptArray<int>{1, boost::none, 70000});
    EXPECT_EQ(test::ThrownMessage([&] { Cast<OptArray<short>>(narrowed); }), kOutOfRange);

    ValueParam<OptArray<short>> widened(OptArray<short>{1, boost::none});
    OptArray<int>& wide = Cast<OptArray<int>>(widened);
    EXPECT_EQ(wide, (OptArray<int>{1, boost::none}));
    // 5 fits a short, so Restore can narrow the longer array, and the missing element stays
    // missing.
    wide.push_back(5);
    widened.Restore();
    EXPECT_EQ(widened.value, (OptArray<short>{1, boost::none, 5}));
    // An int array may hold 100000, so the push succeeds and the range check fails only at
    // Restore.
    Cast<OptArray<int>>(widened).push_back(100000);
    EXPECT_EQ(test::ThrownMessage([&] { widened.Restore(); }), kOutOfRange);

    auto array = std::make_shared<OptArray<long>>(OptArray<long>{7});
    // A second owner of the same array shows that Restore refills it in place: a replaced array
    // would leave this owner with just 7.
    const auto otherOwner = array;
    ValueParam<Shared<OptArray<long>>> shared(array);
    Shared<OptArray<int>>& ints = Cast<Shared<OptArray<int>>>(shared);
    ints->push_back(8);
    shared.Restore();
    EXPECT_EQ(*otherOwner, (OptArray<long>{7, 8}));

    ValueParam<Opt<OptArray<long>>> emptied(OptArray<long>{1});
    Cast<Opt<OptArray<short>>>(emptied) = boost::none;
    emptied.Restore();
    EXPECT_FALSE(emptied.value);
    // The source holds no array at first, so the write-back has to create one before it copies the
    // 4 into it.
    ValueParam<Unique<OptArray<short>>> filled;
    Cast<Unique<OptArray<long>>>(filled) = std::make_unique<OptArray<long>>(OptArray<long>{4});
    filled.Restore();
    ASSERT_TRUE(filled.value);
    EXPECT_EQ(*filled.value, OptArray<short>{4});
}

}  // namespace
}  // namespace ovra
