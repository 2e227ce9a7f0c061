#include "base/http/context.h"

#include <gtest/gtest.h>

#include "base/http/method_transaction.h"

namespace ovra {
namespace {

// Contexts never look inside a record: a distinct address with a no-op deleter is enough.
std::shared_ptr<Record> SomeRecord() {
    // The array is static, so the addresses stay valid for as long as any context holds them. They
    // repeat after four calls: the fifth returns the first address again.
    static int storage[4];
    static int next = 0;
    return std::shared_ptr<Record>(reinterpret_cast<Record*>(&storage[next++ % 4]), [](Record*) {});
}

TEST(BaseContext, IntegerAndTextKeysAreApart) {
    BaseContext context;
    EXPECT_TRUE(context.Set(5, L"x"));
    EXPECT_STREQ(context.Get(5), L"x");
    EXPECT_EQ(context.Get(L"5"), nullptr);
    context.DoSet(L"5", std::wstring(L"y"));
    EXPECT_STREQ(context.Get(5), L"x");
    EXPECT_EQ(context.Get(std::wstring(L"5")), L"y");
    EXPECT_EQ(context.Get(std::wstring(L"absent")), L"");
    // Erasing a key that was never set still reports true and adds nothing, so the size stays at
    // two: the integer 5 and the text "5".
    EXPECT_TRUE(context.DoSet(3, nullptr));
    EXPECT_EQ(context.Size(), 2u);
    context.DoSet(5, nullptr);
    EXPECT_EQ(context.Get(5), nullptr);
}

TEST(BaseContext, RecordsAndTextsReplaceEachOther) {
    BaseContext context;
    auto record = SomeRecord();
    context.Set<Record>(7, record);
    // The slot is occupied, but a text lookup reports null for a record. The check after the text
    // is stored shows the reverse.
    EXPECT_EQ(context.Get(7), nullptr);
    EXPECT_EQ(context.Get<Record>(7), record);
    context.Set(7, L"text");
    EXPECT_EQ(context.GetRecord(7), nullptr);
    context.SetRecord(std::wstring(L"r"), record);
    EXPECT_EQ(context.Get<Record>(std::wstring(L"r")), record);
    context.SetRecord(L"r", nullptr);
    EXPECT_EQ(context.GetRecord(L"r"), nullptr);
    EXPECT_ANY_THROW(context.Get(static_cast<const wchar_t*>(nullptr)));
}

TEST(BaseContext, ClonesAreIndependentButShareRecords) {
    BaseContext source;
    auto record = SomeRecord();
    source.Set(1, L"a");
    source.SetRecord(2, record);
    std::shared_ptr<IContext> clone = source.Clone();
    // Changing the clone's text must leave the source alone, while the record under key 2 remains
    // the same object in both.
    clone->Set(1, L"b");
    EXPECT_STREQ(source.Get(1), L"a");
    EXPECT_EQ(clone->GetRecord(2), record);

    BaseContext moved(std::move(source));
    EXPECT_STREQ(moved.Get(1), L"a");
    // Reading the source after the move is intended: the move constructor clears it explicitly,
    // since the standard doesn't promise that a moved-from map is empty.
    EXPECT_EQ(source.Size(), 0u);
}

TEST(BaseContext, EmptyContextHoldsOnlyItsMark) {
    auto context = IContext::CreateEmptyContext();
    EXPECT_STREQ(context->Get(17), L"OVRA++");
    // Size is not part of IContext; the cast is valid because CreateEmptyContext builds a
    // BaseContext.
    EXPECT_EQ(static_cast<BaseContext&>(*context).Size(), 1u);
}

TEST(MethodTransactionFactory, DefaultCreatorMakesNoTransaction) {
    auto* creator = Factory::CurrentObject<MethodTransactionCreator>(MethodTransactionFactory());
    // Stops the test before the creator is dereferenced. A creator must be registered even though
    // the transaction it returns is null.
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(creator->RunTransaction(L"Obj.Method", static_cast<MethodTransaction>(1), true),
              nullptr);
}

}  // namespace
}  // namespace ovra
