// Multi-root navigations: built from maps and record sets, read back as maps, written as the
// record set of paging records, and the sorting list read from a record set.
#include <gtest/gtest.h>

#include <functional>

#include "base/fields/field.h"
#include "base/fields/fields_test_support.h"
#include "base/records/navigation.h"
#include "base/records/paging_record.h"
#include "base/records/sorting_list_loader.h"
#include "base/recordset/record_set.h"

namespace ovra::dbi {
namespace {

using fields_test::ThrownMessage;

// The two navigations differ in kind and numbers, so a root paired with the wrong key shows up
// when maps are compared. For a page the arguments are size 10 and number 2; for an offset they
// are offset 5 and limit 7.
const Navigation kPage(NavigationPageTag{}, 10, 2, true);
const Navigation kOffset(NavigationOffsetTag{}, 5, 7, false);

TEST(MultiRootNavigationTest, MapsRoundTripThroughTheRootsRecordSet) {
    // The keys are listed out of order on purpose: the map sorts them to none, 1, 3, and the rows
    // follow that order.
    const std::map<boost::optional<long>, Navigation> numbers = {
        {boost::none, kOffset}, {3L, kPage}, {1L, kOffset}};
    const Navigation byNumber(NavigationMultiRootTag{}, numbers);
    EXPECT_EQ(byNumber.Type(), ntMULTI_ROOT);
    const RecordSet& roots = byNumber.RootsRecordSet();
    EXPECT_EQ(roots.Format()->TypeOf(L"id"), ftINT64);
    EXPECT_EQ(roots.Format()->TypeOf(L"nav"), ftNAVIGATION);
    ASSERT_EQ(roots.Size(), 3u);
    EXPECT_TRUE(roots.IsNull(0, 0ul));  // the empty key sorts first
    EXPECT_TRUE(byNumber.RootsInt64() == numbers);
    // The set with integer ids is now read through Roots(), which turns 1 and 3 into text and
    // keeps the null id as the empty key.
    const std::map<boost::optional<std::wstring>, Navigation> asText = {
        {boost::none, kOffset}, {std::wstring(L"1"), kOffset}, {std::wstring(L"3"), kPage}};
    EXPECT_TRUE(byNumber.Roots() == asText);

    const std::map<boost::optional<std::wstring>, Navigation> texts = {
        {std::wstring(L"a"), kPage}, {std::wstring(L"b"), kOffset}};
    const Navigation byText(NavigationMultiRootTag{}, texts);
    // The id column takes its type from the constructor's map: ftSTRING here, ftINT64 above and
    // ftOBJECT_ID below.
    EXPECT_EQ(byText.RootsRecordSet().Format()->TypeOf(L"id"), ftSTRING);
    EXPECT_TRUE(byText.Roots() == texts);

    const std::map<ObjectId, Navigation> ids = {{ObjectId(L"doc", 4L), kPage}};
    const Navigation byId(NavigationMultiRootTag{}, ids);
    EXPECT_EQ(byId.RootsRecordSet().Format()->TypeOf(L"id"), ftOBJECT_ID);
    EXPECT_TRUE(byId.RootsObjectId() == ids);

    // Copies hold equal roots; roots are not compared.
    const Navigation copy(byNumber);
    // The copy is checked through its map because operator== ignores roots and would pass even if
    // they were lost.
    EXPECT_TRUE(copy.RootsInt64() == numbers);
    // Equal although one side has three integer keys and the other two text keys. The next check
    // shows that the kind still counts.
    EXPECT_TRUE(byNumber == byText);
    EXPECT_FALSE(byNumber == kPage);
}

TEST(MultiRootNavigationTest, RecordSetOfNavigationsOrPagingRecords) {
    // The third column makes the move of "nav" visible: the given order is id, nav, extra and the
    // written order is id, extra, nav.
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"id"), ftINT64, 0);
    format->Add(std::wstring(L"nav"), ftNAVIGATION, 0);
    format->Add(std::wstring(L"extra"), ftSTRING, 0);
    RecordSet given(format, std::wstring());
    for (const long id : {5L, 5L, 6L}) {
        Record& row = given.AddRow();
        row[L"id"].Set(id);
        row[L"nav"].Set(id == 6 ? kOffset : kPage);
    }
    // Both rows with id 5 held kPage until now. Changing the second one makes them differ, so
    // finding kPage under key 5 proves that the first row was kept.
    given.Row(1)[L"nav"].Set(kOffset);
    const Navigation fromNavigations(NavigationMultiRootTag{}, given);
    // Of rows with one key the first stays.
    EXPECT_TRUE(fromNavigations.RootsInt64() ==
                (std::map<boost::optional<long>, Navigation>{{5L, kPage}, {6L, kOffset}}));

    const RecordSet written = bl::CreateMultiNavigationParam(fromNavigations);
    ASSERT_EQ(written.ColumnCount(), 3u);
    EXPECT_EQ(written.Format()->FieldName(2), L"nav");
    EXPECT_EQ(written.Format()->TypeOf(2ul), ftRECORD);
    // Three rows come out although the map has two entries, because writing walks the record set
    // and keeps the repeated id.
    EXPECT_EQ(written.Size(), 3u);
    EXPECT_EQ(written.Get<long>(2, 0ul), 6);
    // Row 0 holds kPage, whose page number is 2; column 2 is the relocated "nav".
    EXPECT_EQ(written.GetRef<Record>(0, 2ul)[L"Страница"].ToLong(), 2);

    // Paging records are read back into navigations.
    const Navigation fromRecords(NavigationMultiRootTag{}, written);
    // The written set has "nav" as ftRECORD, so this construction takes the rebuilding branch of
    // RootsFromSet, while `given` was returned as it stood.
    EXPECT_EQ(fromRecords.RootsRecordSet().Format()->TypeOf(L"nav"), ftNAVIGATION);
    // The has-more flag of kOffset is false and is written out, so the reader's default of true
    // does not apply on the way back.
    EXPECT_TRUE(fromRecords.RootsInt64() == fromNavigations.RootsInt64());
}

TEST(MultiRootNavigationTest, JsonKeysGiveTheirTextOrJson) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"id"), ftANY_VALUE, 0);
    format->Add(std::wstring(L"nav"), ftNAVIGATION, 0);
    RecordSet given(format, std::wstring());
    // One text and one number cover both branches that TextKey has for JSON values.
    const AnyValue keys[] = {AnyValue(std::wstring(L"t")), AnyValue(7L)};
    for (const AnyValue& key : keys) {
        Record& row = given.AddRow();
        row[L"id"].Set(key);
        row[L"nav"].Set(kPage);
    }
    // The id of this row is not set and reads as null, which gives the boost::none entry expected
    // below.
    given.AddRow()[L"nav"].Set(kOffset);
    const Navigation navigation(NavigationMultiRootTag{}, given);
    const std::map<boost::optional<std::wstring>, Navigation> expected = {
        {boost::none, kOffset}, {std::wstring(L"t"), kPage}, {std::wstring(L"7"), kPage}};
    EXPECT_TRUE(navigation.Roots() == expected);
}

TEST(MultiRootNavigationTest, Refusals) {
    struct Case {
        const char* what;
        // Each action runs inside ThrownMessage, so errors from constructors and from getters can
        // share one table.
        std::function<void()> action;
        std::wstring message;
    };
    const Navigation multi(NavigationMultiRootTag{},
                           std::map<boost::optional<long>, Navigation>{{1L, kPage}});
    // Builds a set without the named field. An empty name leaves out neither, which is how the
    // third case gets an "id" together with a "nav" of the wrong type.
    auto without = [](const wchar_t* name, FieldType nav_type) {
        auto format = CreateRecFormat();
        if (std::wstring(name) != L"id") format->Add(std::wstring(L"id"), ftINT64, 0);
        if (std::wstring(name) != L"nav") format->Add(std::wstring(L"nav"), nav_type, 0);
        // The set has no rows, so the refusals below come from the format alone.
        return RecordSet(format, std::wstring());
    };
    // The expected texts show where a call stops. CreateMultiNavigationParam asks for the roots
    // first, so an offset navigation gets the property error for Roots. CreateNavigationParam
    // reaches its default branch for a multi-root navigation and prints the type's number, 4.
    const Case cases[] = {
        {"no id", [&] { Navigation(NavigationMultiRootTag{}, without(L"id", ftNAVIGATION)); },
         L"В множественной навигации не задано поле \"id\""},
        {"no nav", [&] { Navigation(NavigationMultiRootTag{}, without(L"nav", ftNAVIGATION)); },
         L"В множественной навигации не задано поле \"nav\""},
        {"nav of another type",
         [&] { Navigation(NavigationMultiRootTag{}, without(L"", ftINT64)); },
         L"Поле \"nav\" множественной навигации имеет тип число целое 64 бит, непригодный для "
         L"множественной навигации"},
        {"has more", [&] { multi.HasMore(); },
         L"Свойство HasMore недоступно для навигации с типом ntMULTI_ROOT"},
        {"limit", [&] { multi.Limit(); },
         L"Свойство Limit недоступно для навигации с типом ntMULTI_ROOT"},
        {"offset", [&] { multi.Offset(); },
         L"Свойство Offset недоступно для навигации с типом ntMULTI_ROOT"},
        {"roots of a page", [&] { kPage.RootsInt64(); },
         L"Свойство Roots недоступно для навигации с типом ntPAGE"},
        {"record set of none", [&] { Navigation().RootsRecordSet(); },
         L"Свойство Roots недоступно для навигации с типом ntNULL"},
        {"written page", [&] { bl::CreateMultiNavigationParam(kOffset); },
         L"Свойство Roots недоступно для навигации с типом ntOFFSET"},
        {"written multi root", [&] { bl::CreateNavigationParam(multi); },
         L"Сериализация неподдерживаемого типа навигации: 4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThrownMessage(c.action), c.message) << c.what;
    }
}

TEST(SortingListLoaderTest, AppendsOneEntryPerRow) {
    // The columns stand in the order l, n, o, which differs from the order of the members in an
    // entry, so the loader has to find them by name.
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"l"), ftBOOL, 0);
    format->Add(std::wstring(L"n"), ftSTRING, 0);
    format->Add(std::wstring(L"o"), ftBOOL, 0);
    RecordSet set(format, std::wstring());
    set.AddRow();
    set.AddRow();
    set(0, L"n", std::wstring(L"Дата"))(0, L"o", true)(0, L"l", false);
    set(1, L"n", std::wstring(L"Код"))(1, L"o", false)(1, L"l", true);
    // The entry already present must stay in front, which tells appending from replacing.
    std::vector<ColumnSortParameters> list{{L"kept", 0, 1}};
    bl::LoadUsersSortingList(set, list);
    // In each entry the first number comes from "o" and the second from "l": true and false give
    // 1, 0 for the first row.
    EXPECT_EQ(list, (std::vector<ColumnSortParameters>{
                        {L"kept", 0, 1}, {L"Дата", 1, 0}, {L"Код", 0, 1}}));

    auto missing = CreateRecFormat();
    missing->Add(std::wstring(L"n"), ftSTRING, 0);
    RecordSet incomplete(missing, std::wstring());
    incomplete.AddRow()[0ul].Set(StringView(L"x"));
    EXPECT_EQ(ThrownMessage<FieldNameNotFoundException>(
                  [&] { bl::LoadUsersSortingList(incomplete, list); }),
              L"Ошибка! Имя поля \"o\" не найдено в формате записи!");
    // The list still has the kept entry and the two loaded rows, so the failed load added nothing.
    EXPECT_EQ(list.size(), 3u);
}

}  // namespace
}  // namespace ovra::dbi
