/*
 * Checks the element and hierarchy readers against small in-memory trees wrapped in a TreeReader,
 * which stands in for a real incoming message. Array tests run a whole array through the iteration
 * callback and compare the resulting optional array, with nulls expected as absent elements.
 * Hierarchy tests use tables of item, protocol and expected result, and start each case from a
 * fresh value. Refusals are compared by message text, since a wrong item kind and an unsupported
 * protocol throw the same exception type.
 */
#include "base/serialization/element_readers.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include "base/fields/fields_test_support.h"
#include "base/records/fld_format.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/object_tree_test_support.h"
#include "base/values/uuid.h"

namespace ovra::detail {
namespace {


using fields_test::ThrownMessage;
using test::TreeNode;
using test::TreeReader;

// Reads every item of the array into a fresh OptArray<T>.
template <class T>
OptArray<T> ReadItems(const TreeNode& array) {
    OptArray<T> target;
    TreeReader(array).IterateAll([&](boost::optional<StringView> name, const IObjectReader& item) {
        // Passing the name selects the three-argument template, so these tests cover its
        // forwarding as well as the typed overloads.
        ReadScalarArrayElement(target, name, item);
    });
    return target;
}

TEST(ElementReaders, IntegersKeepTheirLowBitsAndNullsStayAbsent) {
    const TreeNode items =
        TreeNode::Array({TreeNode::Int(1), TreeNode(), TreeNode::Int(70000), TreeNode::Int(-1)});
    EXPECT_EQ(ReadItems<long>(items), (OptArray<long>{1L, boost::none, 70000L, -1L}));
    // 70000 - 65536 = 4464 is what the low 16 bits hold; -1 has all bits set and stays -1 at any
    // width.
    EXPECT_EQ(ReadItems<short>(items),
              (OptArray<short>{short{1}, boost::none, short{4464}, short{-1}}));
    // The literal is 2^32 + 2, so the low 32 bits leave 2.
    EXPECT_EQ(ReadItems<int>(TreeNode::Array({TreeNode::Int(0x100000002L)})), OptArray<int>{2});
}

// Element types without a printer are compared with ==.
template <class T>
bool Same(const OptArray<T>& a, const OptArray<T>& b) {
    return a == b;
}

TEST(ElementReaders, ScalarsOfEveryElementType) {
    EXPECT_EQ(ReadItems<bool>(TreeNode::Array({TreeNode::Bool(true), TreeNode()})),
              (OptArray<bool>{true, boost::none}));
    // The double 0.1 is narrowed to the nearest float, the same value the literal 0.1f has.
    EXPECT_EQ(ReadItems<float>(TreeNode::Array({TreeNode::Real(0.1)})), OptArray<float>{0.1f});
    EXPECT_EQ(ReadItems<double>(TreeNode::Array({TreeNode::Real(0.1)})), OptArray<double>{0.1});
    // The second item is a number, not a text: a string array takes any scalar in its text form,
    // so 5 arrives as "5".
    EXPECT_TRUE(
        Same(ReadItems<std::wstring>(TreeNode::Array({TreeNode::Text(L"x"), TreeNode::Int(5)})),
             OptArray<std::wstring>{std::wstring(L"x"), std::wstring(L"5")}));
    EXPECT_TRUE(Same(ReadItems<Date>(TreeNode::Array({TreeNode::Text(L"2024-02-29")})),
                     OptArray<Date>{Date(2024, 2, 29)}));
    // The expected value comes from the same FromString that the reader calls, so this checks the
    // route from item to element and not the parsing of the time itself. The interval case below
    // works the same way.
    EXPECT_TRUE(Same(ReadItems<Time>(TreeNode::Array({TreeNode::Text(L"10:20:30")})),
                     OptArray<Time>{Time::FromString(std::wstring(L"10:20:30"))}));
    EXPECT_TRUE(Same(ReadItems<DateTime>(TreeNode::Array({TreeNode::Text(L"2023-05-17 10:20:30")})),
                     OptArray<DateTime>{DateTime(2023, 5, 17, 10, 20, 30)}));
    EXPECT_TRUE(
        Same(ReadItems<TimeInterval>(TreeNode::Array({TreeNode::Text(L"P1DT0H0M0S")})),
             OptArray<TimeInterval>{TimeInterval::FromString(std::wstring(L"P1DT0H0M0S"))}));
    const auto id = UUIDFromString(L"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b");
    EXPECT_TRUE(Same(ReadItems<boost::uuids::uuid>(TreeNode::Array(
                         {TreeNode::Text(L"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b")})),
                     OptArray<boost::uuids::uuid>{id}));
    // A conversion failure keeps its own type here and is not turned into the array message.
    EXPECT_THROW(ReadItems<boost::uuids::uuid>(TreeNode::Array({TreeNode::Text(L"nope")})),
                 DeStringifyError);
}

TEST(ElementReaders, ContainersAreNoElements) {
    // The object stands second so that one good element is already in the target when the failure
    // comes.
    const TreeNode items = TreeNode::Array({TreeNode::Int(1), TreeNode::Object({})});
    OptArray<long> target;
    EXPECT_EQ(ThrownMessage<RPCObjectParseException>([&] {
                  TreeReader(items).IterateAll(
                      [&](boost::optional<StringView> name, const IObjectReader& item) {
                          ReadScalarArrayElement(target, name, item);
                      });
              }),
              L"Ошибка при разборе массива скалярных значений");
    EXPECT_EQ(target, OptArray<long>{1L});  // read before the failure: kept
}

TEST(ElementReaders, MoneyTakesTheFieldPrecision) {
    FldFormat money(L"Сумма", ftMONEY_ARRAY, 0);
    money.SetPrecision(2);
    OptArray<Decimal> target;
    // 1.005 lies exactly between 1.00 and 1.01. Rounding half to even would give 1.00, and so
    // would a detour through a double, whose nearest value is slightly below 1.005; the expected
    // 1.01 rules out both.
    ReadScalarArrayElement(target, TreeReader(TreeNode::Text(L"1.005")), &money);
    ReadScalarArrayElement(target, TreeReader(TreeNode::Text(L"1.005")), nullptr);
    ReadScalarArrayElement(target, TreeReader(TreeNode()), nullptr);
    // An assertion that stops the test, because the lines below index and dereference the
    // elements.
    ASSERT_EQ(target.size(), 3u);
    EXPECT_EQ(target[0]->ToString(), L"1.01");
    EXPECT_EQ(target[1]->ToString(), L"1.005");
    EXPECT_FALSE(target[2]);
}

TEST(ElementReaders, TextElementsKeepNullsAsText) {
    std::vector<std::wstring> target;
    TreeReader(TreeNode::Array({TreeNode::Text(L"a"), TreeNode()}))
        .IterateArray([&](const IObjectReader& item) { ReadTextArrayElementOrNull(target, item); });
    EXPECT_TRUE(target == (std::vector<std::wstring>{L"a", L"null"}));
    // An empty array is refused too: the reader looks at the kind of the item, not at its
    // contents.
    EXPECT_THROW(ReadTextArrayElementOrNull(target, TreeReader(TreeNode::Array({}))),
                 RPCObjectParseException);
}

TEST(HierarchyReaders, IdentifierByProtocol) {
    struct Case {
        TreeNode item;
        int protocol;
        ObjectId id;
    };
    // Nulls, alone under protocol 1 or as both parts under protocol 2, must leave the default
    // identifier, and a missing second part must leave the name empty.
    const Case cases[] = {
        {TreeNode::Int(7), 1, ObjectId(7L)},
        {TreeNode(), 1, ObjectId()},
        {TreeNode::Array({TreeNode::Int(7), TreeNode::Text(L"doc")}), 2, ObjectId(L"doc", 7L)},
        {TreeNode::Array({TreeNode::Int(7)}), 2, ObjectId(7L)},
        {TreeNode::Array({TreeNode(), TreeNode()}), 2, ObjectId()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.Show());
        HierarchyValue value;
        ReadHierarchyId(value, TreeReader(c.item, c.protocol));
        EXPECT_EQ(value.id, c.id);
        // EXPECT_FALSE on an optional tests for absence, so this shows that reading an identifier
        // sets neither flag.
        EXPECT_FALSE(value.node);
        EXPECT_FALSE(value.hasChildren);
    }
}

TEST(HierarchyReaders, Refusals) {
    struct Case {
        TreeNode item;
        int protocol;
        const wchar_t* message;
    };
    // The first two rows swap the layouts of the two protocols. The third passes the outer array
    // check and fails on its first part, which is itself an array. The last two take the versions
    // on either side of the supported range.
    const Case cases[] = {
        {TreeNode::Int(7), 2, L"Ошибка при разборе данных иерархии"},
        {TreeNode::Array({}), 1, L"Ошибка при разборе данных иерархии"},
        {TreeNode::Array({TreeNode::Array({})}), 2, L"Ошибка при разборе данных иерархии"},
        {TreeNode::Int(7), 0, L"Тип 'Иерархия' поддерживается только на версии протокола <= 2 "},
        {TreeNode::Int(7), 3, L"Тип 'Иерархия' поддерживается только на версии протокола <= 2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.Show());
        HierarchyValue value;
        EXPECT_EQ(ThrownMessage<RPCObjectParseException>(
                      [&] { ReadHierarchyId(value, TreeReader(c.item, c.protocol)); }),
                  c.message);
    }
}

TEST(HierarchyReaders, Flags) {
    HierarchyValue value;
    ReadHierarchyNodeFlag(value, TreeReader(TreeNode::Bool(false)));
    ReadHierarchyHasChildrenFlag(value, TreeReader(TreeNode::Bool(true)));
    // Comparing with false needs a present value: an absent flag would not be equal to it.
    EXPECT_EQ(value.node, false);
    EXPECT_EQ(value.hasChildren, true);
    // The flag holds false from the read above, so this shows that a null resets it to absent
    // instead of leaving it.
    ReadHierarchyNodeFlag(value, TreeReader(TreeNode()));
    EXPECT_FALSE(value.node);
    EXPECT_EQ(ThrownMessage<RPCObjectParseException>(
                  [&] { ReadHierarchyNodeFlag(value, TreeReader(TreeNode::Object({}))); }),
              L"Ошибка при разборе данных иерархии");
}

}  // namespace
}  // namespace ovra::detail
