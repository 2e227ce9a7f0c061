/*
 * Checks the tree form of paging results and navigations by writing each value into an in-memory
 * tree, comparing the shown text, and reading the tree back at several protocol versions. Writer
 * and reader get the same version, because the shape of records and record sets depends on it.
 * Refusal cases check the message or the exception type, and where a target already holds a value,
 * that a failed read leaves it alone. The last tests also put navigations into record fields,
 * where a page and a multi-root value must come out in the same forms as when written alone.
 */
#include "base/serialization/navigation_serialization.h"

#include <gtest/gtest.h>

#include "base/fields/field.h"
#include "base/fields/fields_test_support.h"
#include "base/records/paging_record.h"
#include "base/serialization/object_tree_test_support.h"
#include "base/serialization/record_reader.h"
#include "base/serialization/record_serialization.h"
#include "base/serialization/record_set_serialization.h"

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

// Reads into a fresh result, so a test that must see what a failed read does to an existing value
// calls Serialization directly with its own target.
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
    // A text and an integer scalar both end up as a count: the text "25" is accepted just as the
    // number 7 is.
    EXPECT_EQ(Read(TreeNode::Text(L"25")).GetRecCount(), 25ul);
    EXPECT_EQ(Read(TreeNode::Int(7)).GetRecCount(), 7ul);
    const auto around = Read(
        TreeNode::Object({{L"before", TreeNode::Bool(false)}, {L"after", TreeNode::Bool(true)}}));
    EXPECT_FALSE(around.HaveDataBefore());
    EXPECT_TRUE(around.HaveDataAfter());
}

TEST(NavigationResultSerialization, Refusals) {
    EXPECT_THROW(Read(TreeNode::Text(L"yes")), DeStringifyError);
    // The second node is a null. Null is refused here although a result of kind nrNONE is written
    // as null, so an empty result does not survive a round trip.
    for (const TreeNode& node : {TreeNode::Array({}), TreeNode()}) {
        SCOPED_TRACE(node.Show());
        EXPECT_EQ(ThrownMessage([&] { Read(node); }),
                  L"Неожиданный тип объекта сериализации при чтении результата навигации");
    }
    // The target starts as true, the opposite of a default result's lack of a value, so a reader
    // that cleared or half-filled it before failing would be noticed.
    dbi::NavigationResult kept(true);
    EXPECT_THROW(Serialization<dbi::NavigationResult>::Read(TreeReader(TreeNode::Text(L"x")), kept),
                 DeStringifyError);
    EXPECT_TRUE(kept.GetIsNext());
}

// Roots of each key kind, with nested results of kinds 1, 2 and 3.
std::vector<dbi::NavigationResult> MultiRootResults() {
    const dbi::NavigationResult next(true), count(25ul), around(false, true);
    // The number-keyed map includes an empty key, which must travel as a null id. The other two
    // maps make the "id" column a text and an object id.
    return {
        dbi::NavigationResult(std::map<boost::optional<long>, dbi::NavigationResult>{
            {boost::none, next}, {5L, count}, {7L, around}}),
        dbi::NavigationResult(std::map<boost::optional<std::wstring>, dbi::NavigationResult>{
            {std::wstring(L"a"), next}, {std::wstring(L"b"), around}}),
        dbi::NavigationResult(std::map<ObjectId, dbi::NavigationResult>{
            {ObjectId(L"doc", 1L), count}, {ObjectId(L"doc", 2L), next}}),
    };
}

TEST(NavigationResultSerialization, MultiRootTravelsAsARecordSetAtEveryProtocol) {
    for (const dbi::NavigationResult& result : MultiRootResults()) {
        // Version 2 still uses the object form of the schema, while 3 and 6 are past that
        // boundary, so both schema forms are covered.
        for (int p : {2, 3, 6}) {
            TreeWriter writer(p);
            Serialization<dbi::NavigationResult>::Write(writer, result);
            SCOPED_TRACE(writer.Root().Show());
            dbi::NavigationResult back;
            Serialization<dbi::NavigationResult>::Read(TreeReader(writer.Root(), p), back);
            EXPECT_EQ(back.GetType(), dbi::NavigationResult::nrMULTI_ROOT);
            EXPECT_TRUE(back == result);
        }
    }
    TreeWriter writer(6);
    Serialization<dbi::NavigationResult>::Write(writer, MultiRootResults()[0]);
    // The exact text pins the order too. The empty key sorts before 5 and 7 in the map, so its row
    // [null,true] comes first. Inside "nav_result" the member "after" precedes "before", the
    // reverse of the order in a directly written result.
    EXPECT_EQ(writer.Root().Show(),
              L"{f:0,d:[[null,true],[5,25],[7,{after:true,before:false}]],"
              L"s:[{n:\"id\",t:\"Число целое\"},{n:\"nav_result\",t:\"JSON-объект\"}],"
              L"_type:\"recordset\"}");
}

TEST(NavigationResultSerialization, MultiRootRefusals) {
    const dbi::NavigationResult none;
    // A root whose own result is of kind nrNONE can be written, so this case fails only when the
    // tree is read.
    const dbi::NavigationResult withNone(
        std::map<boost::optional<long>, dbi::NavigationResult>{{1L, none}});
    TreeWriter writer(6);
    Serialization<dbi::NavigationResult>::Write(writer, withNone);
    // A root without result is written as null and refused on reading.
    EXPECT_NE(writer.Root().Show().find(L"d:[[1,null]]"), std::wstring::npos);
    EXPECT_EQ(ThrownMessage([&] { Read(writer.Root()); }),
              L"Некорректный тип вложенного результата навигации");

    // A multi-root result inside another one is refused already by Write, with the same message
    // that the reader gives for a null root result.
    const dbi::NavigationResult nested(
        std::map<boost::optional<long>, dbi::NavigationResult>{{1L, MultiRootResults()[0]}});
    TreeWriter deeper(6);
    EXPECT_EQ(ThrownMessage([&] { Serialization<dbi::NavigationResult>::Write(deeper, nested); }),
              L"Некорректный тип вложенного результата навигации");

    // Roots without "nav_result" have no results to read.
    const TreeNode noResults = TreeNode::Object(
        {{L"d", TreeNode::Array({})},
         {L"s", TreeNode::Array({TreeNode::Object(
                    {{L"n", TreeNode::Text(L"id")}, {L"t", TreeNode::Text(L"Число целое")}})})}});
    // Only the "id" column is declared and there are no rows, so the refusal must come from the
    // schema and not from a bad row. The preset value shows that the target is left alone.
    dbi::NavigationResult kept(true);
    EXPECT_ANY_THROW(Serialization<dbi::NavigationResult>::Read(TreeReader(noResults), kept));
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
    // Starting from a filled navigation proves that reading null resets the target instead of
    // skipping it.
    dbi::Navigation back = offset;
    Serialization<dbi::Navigation>::Read(TreeReader(TreeNode()), back);
    EXPECT_TRUE(back.IsNull());
    EXPECT_EQ(ThrownMessage([&] {
                  Serialization<dbi::Navigation>::Read(TreeReader(TreeNode::Int(1)), back);
              }),
              L"Параметр \"Навигация\" не является объектом!");
}

// Compares the written multi-root navigation with the record set built by
// bl::CreateMultiNavigationParam rather than with a literal, so the two paths cannot drift apart
// unnoticed. The same page and multi-root values are then written as record fields.
TEST(NavigationSerialization, MultiRootIsWrittenAsTheRecordSetOfItsPagingRecords) {
    const dbi::Navigation page(dbi::NavigationPageTag(), 10, 2, true);
    const dbi::Navigation multi(dbi::NavigationMultiRootTag(),
                                std::map<boost::optional<long>, dbi::Navigation>{{7L, page}});
    TreeWriter writer(6);
    Serialization<dbi::Navigation>::Write(writer, multi);
    TreeWriter expected(6);
    Serialization<RecordSet>::Write(expected, bl::CreateMultiNavigationParam(multi));
    EXPECT_EQ(writer.Root().Show(), expected.Root().Show());
    EXPECT_NE(writer.Root().Show().find(L"_type:\"recordset\""), std::wstring::npos);

    // A navigation field of a record writes the same objects.
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Навигация"), ftNAVIGATION, 0);
    struct Case {
        dbi::Navigation navigation;
        std::wstring kind;
    };
    // The one field type ftNAVIGATION gives two kinds of object: a page becomes a record, a
    // multi-root navigation a record set.
    const Case cases[] = {{page, L"record"}, {multi, L"recordset"}};
    for (const Case& c : cases) {
        Record record(format);
        record[0ul].Set(c.navigation);
        TreeWriter inRecord(6);
        Serialization<Record>::Write(inRecord, record);
        const TreeNode& root = inRecord.Root();
        // These assertions stop the test before the positional access below: "d" must be the
        // second member and hold exactly one value, or items[0] would read the wrong thing or run
        // past the end.
        ASSERT_EQ(root.members[1].first, L"d");
        ASSERT_EQ(root.members[1].second.items.size(), 1u);
        const TreeNode& value = root.members[1].second.items[0];
        ASSERT_EQ(value.type, IObjectReader::Object) << root.Show();
        // Relies on "_type" being written as the last member of the object, as in the record-set
        // image expected by the multi-root result test.
        EXPECT_EQ(value.members.back().second.text, c.kind) << root.Show();
    }
}

TEST(NavigationSerialization, MultiRootAndNavigationFieldsRoundTripAtEveryProtocol) {
    const dbi::Navigation page(dbi::NavigationPageTag(), 10, 2, true);
    const dbi::Navigation offset(dbi::NavigationOffsetTag(), 20, 10, false);
    // One root holds a page navigation and the other an offset navigation, so the record set has
    // to carry rows of different paging kinds under the keys 7 and 9.
    const dbi::Navigation multi(
        dbi::NavigationMultiRootTag(),
        std::map<boost::optional<long>, dbi::Navigation>{{7L, page}, {9L, offset}});
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Навигация"), ftNAVIGATION, 0);
    format->Add(std::wstring(L"Корни"), ftNAVIGATION, 0);
    format->Add(std::wstring(L"Нет"), ftNAVIGATION, 0);
    Record record(format);
    record[0ul].Set(page);
    record[1ul].Set(multi);
    // A null field sits beside the filled ones to show that it comes back null and not as a
    // default navigation value.
    record[2ul].SetNull();
    // The navigation on its own is checked at all six versions, but the record holding navigation
    // fields only from version 3 on.
    for (int p : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(p);
        TreeWriter alone(p);
        Serialization<dbi::Navigation>::Write(alone, multi);
        dbi::Navigation back;
        Serialization<dbi::Navigation>::Read(TreeReader(alone.Root(), p), back);
        EXPECT_TRUE(back == multi) << alone.Root().Show();

        // The object-form schema of protocols up to 2 has no navigation fields.
        if (p < 3) continue;
        TreeWriter inRecord(p);
        Serialization<Record>::Write(inRecord, record);
        Record read;
        // The schema names a navigation field as a record: the caller's format tells it apart.
        ReadValue(TreeReader(inRecord.Root(), p), read, format);
        // The count is asserted first because the checks below index three fields; a read that
        // lost a field must stop here.
        ASSERT_EQ(read.Count(), 3u) << inRecord.Root().Show();
        EXPECT_TRUE(read[0ul].Ref<dbi::Navigation>() == page) << inRecord.Root().Show();
        EXPECT_TRUE(read[1ul].Ref<dbi::Navigation>() == multi) << inRecord.Root().Show();
        EXPECT_TRUE(read[2ul].IsNull());
    }
}

}  // namespace
}  // namespace ovra
