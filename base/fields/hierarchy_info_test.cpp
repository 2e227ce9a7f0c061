/*
 * Checks how HierarchyInfo picks the key, parent, node and has-children fields of a hierarchy, and
 * how it answers tree questions with them. The first tests give it field formats, a record format
 * or plain names and read the chosen names back; the later ones apply it to single records and
 * then to a small tree of rows. Found, Node, Tree and Ids build the input and flatten the results,
 * so that expectations stay plain strings and lists. Failures are compared by their exact message
 * where the text matters, otherwise by exception type.
 */
#include "base/fields/hierarchy_info.h"

#include <gtest/gtest.h>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"
#include "base/records/fld_format.h"
#include "base/records/record.h"
#include "base/records/record_format.h"
#include "base/recordset/record_set.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;

// Option bit 2 marks the primary key. The cases below mark a hierarchy field with bit 3 or bit 7,
// and either one is enough.
constexpr uint64_t kKey = 1u << 2;

// The roles found among formats of the given names and options.
std::wstring Found(const std::vector<std::shared_ptr<FldFormat>>& formats) {
    // The pointers are borrowed: `formats` owns the objects and outlives `info`.
    std::vector<const IFldFormat*> pointers;
    for (const auto& format : formats) pointers.push_back(format.get());
    try {
        const HierarchyInfo info(pointers);
        return info.IdName() + L"|" + info.ParentName() + L"|" + info.NodeName() + L"|" +
               info.HasChildrenName();
    } catch (const Exception& e) {
        // The error text takes the place of the names, so one table can list both successful and
        // failing formats.
        return e.ErrorMessage();
    }
}

// Shared, as field formats are not copied.
std::shared_ptr<FldFormat> Format(const wchar_t* name, uint64_t options) {
    return std::make_shared<FldFormat>(name, ftINT64, options);
}

TEST(HierarchyInfoTest, RolesFoundInAFormat) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<FldFormat>> formats;
        std::wstring expected;
    };
    // A field marked as key wins over a name starting with "@" wherever it stands; without a
    // marked one, the first "@" name is the key. For example "@Код" with no options, "Ид" with bit
    // 2 and "Р" with bit 7 give "Ид|Р|Р@|Р$", the last two names being the parent name plus "@"
    // and "$".
    const Case cases[] = {
        {"@ name as key",
         {Format(L"@Код", 0), Format(L"Родитель", 1u << 3)},
         L"@Код|Родитель|Родитель@|Родитель$"},
        {"marked key after @ name",
         {Format(L"@Код", 0), Format(L"Ид", kKey), Format(L"Р", 1u << 7)},
         L"Ид|Р|Р@|Р$"},
        {"marked key before @ name",
         {Format(L"Ид", kKey), Format(L"@Код", 0), Format(L"Р", 1u << 7)},
         L"Ид|Р|Р@|Р$"},
        {"first @ name",
         {Format(L"@А", 0), Format(L"@Б", 0), Format(L"Р", 1u << 3)},
         L"@А|Р|Р@|Р$"},
        {"key and hierarchy bits count as key",
         {Format(L"Ид", kKey | (1u << 3)), Format(L"Р", 1u << 3)},
         L"Ид|Р|Р@|Р$"},
        {"two keys",
         {Format(L"А", kKey), Format(L"Б", kKey)},
         L"В формате найдено более одного первичного ключа (А, Б)"},
        {"two hierarchy fields",
         {Format(L"А", 1u << 3), Format(L"Б", 1u << 7)},
         L"В формате найдено более одного поля иерархии (А, Б)"},
        {"nothing", {Format(L"А", 0)}, L"В формате не найдено поле первичного ключа"},
        {"no hierarchy", {Format(L"А", kKey)}, L"В формате не найдено поле иерархии"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Found(c.formats), c.expected);
    }
}

TEST(HierarchyInfoTest, NamesGivenByTheCaller) {
    // With a single argument only the parent field is named. The node and children names derive
    // from it, while the missing key name is an error only once it is asked for.
    const HierarchyInfo parentOnly(L"P");
    EXPECT_EQ(parentOnly.NodeName(), L"P@");
    EXPECT_EQ(parentOnly.HasChildrenName(), L"P$");
    EXPECT_EQ(ThrownMessage([&] { parentOnly.IdName(); }), L"Не задано имя поля первичного ключа");
    // Names given explicitly replace the derived ones: the node field is "N" here, not "P@".
    const HierarchyInfo all(L"I", L"P", L"N", L"H");
    HierarchyInfo copy = all;
    const HierarchyInfo& same = copy;
    copy = same;  // assignment to itself
    EXPECT_EQ(copy.IdName(), L"I");
    EXPECT_EQ(copy.NodeName(), L"N");
    EXPECT_EQ(copy.HasChildrenName(), L"H");
}

TEST(HierarchyInfoTest, NodeFieldRoles) {
    struct Case {
        const char* name;
        int type;
        const wchar_t* value;
        bool branch, hidden, leaf;
    };
    const Case cases[] = {
        {"true", 1, L"true", true, false, false},
        {"false", 1, L"false", false, true, false},
        {"null", 1, nullptr, false, false, true},
        {"null integer", 6, nullptr, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Field field(FieldType(c.type), false);
        // Without a text the field stays as it was built, nullable and null, which is the leaf
        // case whatever the field's type.
        if (c.value) field.Set(StringView(c.value));
        EXPECT_EQ(field.IsBranch(), c.branch);
        EXPECT_EQ(field.IsHiddenBranch(), c.hidden);
        EXPECT_EQ(field.IsLeaf(), c.leaf);
    }
    // The null integer above counts as a leaf, but an integer with a value has no role, not even
    // for 1.
    Field integer(ftINT64, false);
    integer.Set(1L);
    EXPECT_THROW(integer.IsBranch(), FieldTypeMismatchException);
}

TEST(HierarchyInfoTest, RolesFoundInARecordFormat) {
    RecordFormat format;
    // The same option bits as above, now read from a record format: bit 2 for the key, bit 7 for
    // the hierarchy field.
    format.Add(std::wstring(L"Ид"), ftINT64, 1 << 2);
    format.Add(std::wstring(L"Имя"), ftSTRING, 0);
    format.Add(std::wstring(L"Родитель"), ftINT64, 1 << 7);
    const HierarchyInfo roles(format);
    EXPECT_EQ(roles.IdName(), L"Ид");
    EXPECT_EQ(roles.ParentName(), L"Родитель");
    EXPECT_EQ(roles.NodeName(), L"Родитель@");
    const RecordFormat empty;
    EXPECT_THROW(HierarchyInfo{empty}, Exception);
}

// A record with the four role fields of the hierarchy field "Родитель".
Record Node(FieldType parent_type, FieldType node_type) {
    Record record;
    // Only the identifier gets a value. The three other fields stay null until a test sets them.
    record.AddInt64(L"@Код", 1);
    record.AppendField(L"Родитель", parent_type, 0);
    record.AppendField(L"Родитель@", node_type, 0);
    record.AppendField(L"Родитель$", ftBOOL, 0);
    return record;
}

TEST(HierarchyInfoRecordTest, RolesOfARecord) {
    const HierarchyInfo info(L"@Код", L"Родитель");
    struct Case {
        const char* what;
        boost::optional<bool> node;
        bool branch, hidden, leaf;
    };
    const Case cases[] = {
        {"branch", true, true, false, false},
        {"hidden branch", false, false, true, false},
        {"leaf", boost::none, false, false, true},
    };
    for (const Case& c : cases) {
        Record record = Node(ftINT64, ftBOOL);
        // This tests whether a value is present, not whether it is true: `false` is stored and
        // makes a hidden branch, while `none` leaves the field null and makes a leaf.
        if (c.node) record[L"Родитель@"].Set(*c.node);
        EXPECT_EQ(info.IsBranch(record), c.branch) << c.what;
        EXPECT_EQ(info.IsHiddenBranch(record), c.hidden) << c.what;
        EXPECT_EQ(info.IsLeaf(record), c.leaf) << c.what;
    }

    Record integerNode = Node(ftINT64, ftINT64);
    integerNode[L"Родитель@"].Set(1L);
    // All three queries check the node field's type first, so each must fail with the same
    // message.
    for (auto role :
         {&HierarchyInfo::IsBranch, &HierarchyInfo::IsHiddenBranch, &HierarchyInfo::IsLeaf})
        EXPECT_EQ(ThrownMessage([&] { (info.*role)(integerNode); }),
                  L"Поле узла 'Родитель@' должно быть логического типа");
}

TEST(HierarchyInfoRecordTest, ChildrenAndParentOfARecord) {
    const HierarchyInfo info(L"@Код", L"Родитель");
    Record record = Node(ftINT64, ftBOOL);
    // A null children flag is an error and is not read as "no children".
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { info.HasChildren(record); }),
              L"Ошибка! Произошла попытка доступа к данным поля содержащего неопределённое "
              L"либо NULL-значение! Поле: \"Родитель$\" содержит NULL либо не инициализировано!");
    record[L"Родитель$"].Set(true);
    EXPECT_TRUE(info.HasChildren(record));
    EXPECT_FALSE(info.ParentId(record));
    // Given a record, ParentName returns the name held in the parent value; without arguments it
    // returns the name of the parent field. A numeric parent has an id but no name, so the text
    // stays empty below even with 42 stored.
    EXPECT_EQ(info.ParentName(record), L"");
    record[L"Родитель"].Set(42L);
    EXPECT_TRUE(info.ParentId(record) == boost::optional<long>(42));
    EXPECT_EQ(info.ParentName(record), L"");

    Record byObjectId = Node(ftOBJECT_ID, ftBOOL);
    // An object id without a number still names the parent, so the name is found although the id
    // is empty.
    byObjectId[L"Родитель"].Set(ObjectId(L"отдел", boost::optional<long>()));
    EXPECT_FALSE(info.ParentId(byObjectId));
    EXPECT_EQ(info.ParentName(byObjectId), L"отдел");
    byObjectId[L"Родитель"].Set(ObjectId(L"отдел", 7L));
    EXPECT_TRUE(info.ParentId(byObjectId) == boost::optional<long>(7));

    Record textChildren = Node(ftINT64, ftBOOL);
    // Renaming the boolean field frees its name for a text field, so the lookup by name succeeds
    // and the type check is what fails.
    textChildren.RenameField(L"Родитель$", L"другое");
    textChildren.AddString(L"Родитель$", L"да");
    EXPECT_EQ(ThrownMessage([&] { info.HasChildren(textChildren); }),
              L"Поле наличия детей 'Родитель$' должно быть логического типа");
}

// A tree of rows (id, parent): 1 at the top, 2 and 3 under 1, 4 under 2, 5 under a missing 9.
RecordSet Tree(FieldType type) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"@Код"), type, 0);
    format->Add(std::wstring(L"Родитель"), type, 0);
    RecordSet set(format);
    // A parent of 0 means none: the field is then left null rather than set to 0.
    const long rows[][2] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 9}};
    for (const auto& r : rows) {
        Record& row = set.AddRow();
        if (type == ftOBJECT_ID) {
            // Every row has the same object name, so only the number can tell the rows apart.
            row[0ul].Set(ObjectId(L"узел", r[0]));
            if (r[1]) row[1ul].Set(ObjectId(L"узел", r[1]));
        } else {
            row[0ul].Set(r[0]);
            if (r[1]) row[1ul].Set(r[1]);
        }
    }
    return set;
}

// The identifiers of the rows, in order.
std::vector<long> Ids(const RecordSet& set) {
    std::vector<long> ids;
    // IField::ParentId reads any field as an optional number, here the identifier in column 0. The
    // dereference relies on every row having one, as Tree guarantees.
    for (unsigned long i = 0; i < set.Size(); ++i) ids.push_back(*set.Row(i)[0ul].ParentId());
    return ids;
}

TEST(HierarchyInfoRecordSetTest, ChildrenAndParentsInASet) {
    const HierarchyInfo info(L"@Код", L"Родитель");
    for (FieldType type : {ftINT64, ftINT32, ftOBJECT_ID}) {
        SCOPED_TRACE(type);
        const RecordSet set = Tree(type);
        const RecordSet children = info.GetChildren(set, set.Row(0));
        // Row 0 has id 1, and the rows whose parent is 1 come back in the order of the set.
        EXPECT_EQ(Ids(children), (std::vector<long>{2, 3}));
        EXPECT_EQ(children.Format(), set.Format());
        EXPECT_EQ(Ids(info.GetChildren(set, 2L)), std::vector<long>{4});
        // Row 4 exists but has no children: the result is an empty set, not an error.
        EXPECT_TRUE(info.GetChildren(set, 4L).IsEmpty());

        const boost::optional<Record> parent = info.GetParent(set, set.Row(3));
        // Stops the test here if there is no parent, since the next line dereferences it.
        ASSERT_TRUE(parent);
        EXPECT_EQ(*(*parent)[0ul].ParentId(), 2);
        EXPECT_FALSE(info.GetParent(set, set.Row(0)));  // top row
        EXPECT_FALSE(info.GetParent(set, set.Row(4)));  // parent not in the set
        EXPECT_EQ(*(*info.GetParent(set, 3L))[0ul].ParentId(), 1);
        EXPECT_FALSE(info.GetParent(set, 1L));
        // An id that no row carries is an error, unlike row 5, whose absent parent 9 just gives an
        // empty result.
        EXPECT_EQ(ThrownMessage([&] { info.GetParent(set, 77L); }),
                  L"Не найдена запись с идентификатором '77' ");
    }
}

TEST(HierarchyInfoRecordSetTest, RecordsWithoutIdentifiers) {
    const HierarchyInfo info(L"@Код", L"Родитель");
    const RecordSet set = Tree(ftINT64);
    // Both fields are null. Row 1 has a null parent too, so treating two nulls as equal would
    // wrongly return it as a child.
    Record noId(set.Format());
    const RecordSet none = info.GetChildren(set, noId);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.Format(), set.Format());

    // An object id without a number neither identifies a row nor matches one.
    const RecordSet objects = Tree(ftOBJECT_ID);
    Record unnumbered(objects.Format());
    // The name equals that of every row in the set, so a match by name instead of number would
    // show up here.
    unnumbered[0ul].Set(ObjectId(L"узел", boost::optional<long>()));
    unnumbered[1ul].Set(ObjectId(L"узел", boost::optional<long>()));
    EXPECT_TRUE(info.GetChildren(objects, unnumbered).IsEmpty());
    EXPECT_FALSE(info.GetParent(objects, unnumbered));
}

TEST(HierarchyInfoRecordSetTest, WithoutAPrimaryKeyOnlyChildrenByIdWork) {
    const HierarchyInfo info(L"Родитель");
    const RecordSet set = Tree(ftINT64);
    const std::wstring noKey = L"Не задано имя поля первичного ключа";
    // Starting from a record needs the key field to read its id, and finding a parent needs it to
    // locate the parent's row. Finding children by a given id compares the parent field alone.
    EXPECT_EQ(ThrownMessage([&] { info.GetChildren(set, set.Row(0)); }), noKey);
    EXPECT_EQ(ThrownMessage([&] { info.GetParent(set, 1L); }), noKey);
    EXPECT_EQ(ThrownMessage([&] { info.GetParent(set, set.Row(1)); }), noKey);
    EXPECT_FALSE(info.GetParent(set, set.Row(0)));  // no parent: the key is not needed
    EXPECT_EQ(Ids(info.GetChildren(set, 1L)), (std::vector<long>{2, 3}));

    // The reverse case: the key name is valid, but the set has no field with this parent name.
    const HierarchyInfo otherParent(L"@Код", L"Предок");
    EXPECT_THROW(otherParent.GetChildren(set, 1L), FieldNameNotFoundException);
}

}  // namespace
}  // namespace ovra
