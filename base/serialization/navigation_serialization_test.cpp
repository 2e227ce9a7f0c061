#include "base/serialization/navigation_serialization.h"

#include <gtest/gtest.h>

#include "base/fields/fields_test_support.h"
#include "base/serialization/object_tree_test_support.h"
#include "base/serialization/type_system_error.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;
using test::TreeNode;
using test::TreeReader;
using test::TreeWriter;

std::wstring Shown(const dbi::NavigationResult& result) {
    TreeWriter writer;
    Serialization<dbi::NavigationResult>::Write(writer, result);
    return writer.Root().Show();
}

dbi::NavigationResult Read(const TreeNode& node) {
    dbi::NavigationResult result;
    Serialization<dbi::NavigationResult>::Read(TreeReader(node), result);
    return result;
}

TEST(NavigationResultSerialization, ImagesAndRoundTrips) {
    EXPECT_EQ(Shown(dbi::NavigationResult()), L"null");
    EXPECT_EQ(Shown(dbi::NavigationResult(true)), L"true");
    EXPECT_EQ(Shown(dbi::NavigationResult(25ul)), L"25");
    EXPECT_EQ(Shown(dbi::NavigationResult(false, true)), L"{before:false,after:true}");

    EXPECT_TRUE(Read(TreeNode::Bool(true)).GetIsNext());
    EXPECT_EQ(Read(TreeNode::Text(L"25")).GetRecCount(), 25ul);
    EXPECT_EQ(Read(TreeNode::Int(7)).GetRecCount(), 7ul);
    const auto around = Read(
        TreeNode::Object({{L"before", TreeNode::Bool(false)}, {L"after", TreeNode::Bool(true)}}));
    EXPECT_FALSE(around.HaveDataBefore());
    EXPECT_TRUE(around.HaveDataAfter());
}

TEST(NavigationResultSerialization, Refusals) {
    EXPECT_THROW(Read(TreeNode::Text(L"yes")), DeStringifyError);
    for (const TreeNode& node : {TreeNode::Array({}), TreeNode()}) {
        SCOPED_TRACE(node.Show());
        EXPECT_EQ(ThrownMessage([&] { Read(node); }),
                  L"Неожиданный тип объекта сериализации при чтении результата навигации");
    }
    dbi::NavigationResult kept(true);
    EXPECT_THROW(Serialization<dbi::NavigationResult>::Read(TreeReader(TreeNode::Text(L"x")), kept),
                 DeStringifyError);
    EXPECT_TRUE(kept.GetIsNext());
}

TEST(NavigationSerialization, RoundTripsThroughItsRecord) {
    const dbi::Navigation offset(dbi::NavigationOffsetTag(), 20, 10, true);
    for (int p : {2, 3, 6}) {
        SCOPED_TRACE(p);
        TreeWriter writer(p);
        Serialization<dbi::Navigation>::Write(writer, offset);
        dbi::Navigation back;
        Serialization<dbi::Navigation>::Read(TreeReader(writer.Root(), p), back);
        EXPECT_TRUE(back == offset);
    }
    TreeWriter writer;
    Serialization<dbi::Navigation>::Write(writer, dbi::Navigation());
    EXPECT_EQ(writer.Root().Show(), L"null");
    dbi::Navigation back = offset;
    Serialization<dbi::Navigation>::Read(TreeReader(TreeNode()), back);
    EXPECT_TRUE(back.IsNull());
    EXPECT_EQ(ThrownMessage([&] {
                  Serialization<dbi::Navigation>::Read(TreeReader(TreeNode::Int(1)), back);
              }),
              L"Параметр \"Навигация\" не является объектом!");
}

}  // namespace
}  // namespace ovra
