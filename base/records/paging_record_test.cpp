/*
 * Checks how paging records become navigations and how navigations are written back.
 * GetNavigationParam reads a record and CreateNavigationParam builds one; the cases cover the
 * choice of kind, the refusal texts, the round trip and a position key carried as a nested record.
 * ThrownMessage runs a call and yields the text of its error, so refusals are compared as whole
 * strings.
 */
#include "base/records/paging_record.h"

#include <gtest/gtest.h>

#include "base/fields/fields_test_support.h"

namespace ovra::bl {
namespace {

using fields_test::ThrownMessage;

TEST(PagingRecordTest, ReadsEachKind) {
    Record offset;
    offset.AddInt64(L"Offset", 10);
    offset.AddInt64(L"Limit", 5);
    const dbi::Navigation read = GetNavigationParam(offset);
    EXPECT_EQ(read.Type(), dbi::ntOFFSET);
    EXPECT_EQ(read.Offset(), 10);
    EXPECT_EQ(read.Limit(), 5u);
    EXPECT_TRUE(read.HasMore());
    // With both flags present the Russian name wins: one says false, the other true, and the
    // result is false. With neither, as above, the answer was true.
    offset.AddBoolean(L"ЕстьЕще", false);
    offset.AddBoolean(L"HasMore", true);
    EXPECT_FALSE(GetNavigationParam(offset).HasMore());

    Record page;
    page.AddInt64(L"Страница", 2);
    // A page size of zero is accepted, unlike a zero Limit, which the next test expects to be
    // refused.
    page.AddInt64(L"РазмерСтраницы", 0);
    // An Offset beside the page fields does not change the kind: the page is looked at first.
    page.AddInt64(L"Offset", 7);
    EXPECT_EQ(GetNavigationParam(page).Type(), dbi::ntPAGE);
    EXPECT_EQ(GetNavigationParam(page).RecsOnPage(), 0u);

    Record position;
    // Appended without a value, so the field exists but is null. Its presence alone selects the
    // position kind, and Position() then yields no key.
    position.AppendField(L"Position", ftINT64, 0);
    position.AddString(L"Order", L"DESC");
    position.AddInt64(L"Limit", 10);
    const dbi::Navigation fromPosition = GetNavigationParam(position);
    EXPECT_EQ(fromPosition.Type(), dbi::ntPOSITION);
    EXPECT_EQ(fromPosition.Direction(), dbi::ndBACKWARD);
    EXPECT_EQ(fromPosition.Position(), nullptr);
}

TEST(PagingRecordTest, RefusalsNameTheAttribute) {
    struct Case {
        const char* what;
        std::function<void(Record&)> fill;
        std::wstring message;
    };
    // The texts must match to the character, spacing and spelling included. A record from which no
    // kind can be told gets the complaint about the missing page number.
    const Case cases[] = {
        {"empty", [](Record&) {},
         L"Не найден обязательный атрибут записи \"Навигация\" \"Страница\", который отвечает "
         L"за номер выводимой страницы!"},
        {"page without size", [](Record& r) { r.AddInt64(L"Страница", 1); },
         L"Не найден обязательный атрибут записи  \"Навигация\" \"РазмерСтраницы\", который "
         L"отвечает за количество записей на странице и должен быть неотрицательным!"},
        {"bad direction",
         [](Record& r) {
             r.AppendField(L"Position", ftINT64, 0);
             r.AddString(L"Direction", L"up");
             r.AddInt64(L"Limit", 10);
         },
         L"Атрибут записи \"Навигация\" \"Direction\" имееет некорректное значение \"up\"!"},
        {"no direction",
         [](Record& r) {
             // The limit is present and positive here, so the missing direction is the sole reason
             // to refuse.
             r.AppendField(L"Position", ftINT64, 0);
             r.AddInt64(L"Limit", 10);
         },
         L"Не найден обязательный атрибут записи \"Навигация\" \"Direction\"!"},
        {"no limit", [](Record& r) { r.AddInt64(L"Offset", 1); },
         L"Не найден обязательный атрибут записи \"Навигация\" \"Limit\"!"},
        {"zero limit",
         [](Record& r) {
             r.AddInt64(L"Offset", 1);
             r.AddInt64(L"Limit", 0);
         },
         L"Атрибут записи \"Навигация\" \"Limit\", который отвечает за количество "
         L"запрашиваемых записей, должен быть положительным!"},
    };
    for (const Case& c : cases) {
        Record record;
        c.fill(record);
        EXPECT_EQ(ThrownMessage([&] { GetNavigationParam(record); }), c.message) << c.what;
    }
    // A default navigation has no paging kind and cannot be written; the message ends with the
    // number of its type.
    EXPECT_EQ(ThrownMessage([] { CreateNavigationParam(dbi::Navigation()); }),
              L"Сериализация неподдерживаемого типа навигации: 3");
}

TEST(PagingRecordTest, WrittenRecordsReadBackEqual) {
    const dbi::Navigation navigations[] = {
        dbi::Navigation(20, 3, true),
        dbi::Navigation(dbi::NavigationOffsetTag{}, 15, 5, false),
    };
    for (const dbi::Navigation& navigation : navigations)
        EXPECT_TRUE(GetNavigationParam(CreateNavigationParam(navigation)) == navigation);
    // The text pins the field names and their order, which the round trip cannot: a name changed
    // in both the reader and the writer would still read back equal.
    const Record written = CreateNavigationParam(dbi::Navigation(20, 3, true));
    EXPECT_EQ(written.ToString(), L"{РазмерСтраницы: 20, Страница: 3, ЕстьЕще: true}");
}

TEST(PagingRecordTest, PositionKeyRecordTravelsAsANestedRecord) {
    Record key;
    key.AddInt64(L"Код", 5);
    const dbi::Navigation navigation(dbi::NavigationPositionTag{}, key, 10, dbi::ndBOTH_WAYS, true);
    Record written = CreateNavigationParam(navigation);
    EXPECT_EQ(written.ToString(),
              L"{Position: {Код: 5}, Limit: 10, Order: \"both\", HaveMore: true}");
    // The paging record holds a copy: changing it leaves the navigation's key alone.
    written[L"Position"][L"Код"].Set(6L);
    EXPECT_EQ((*navigation.Position())[L"Код"].ToLong(), 5);

    // Built after the change above, so this navigation sees 6 while the first one still holds 5.
    const dbi::Navigation read(written);
    EXPECT_EQ(read.Type(), dbi::ntPOSITION);
    EXPECT_EQ(read.Direction(), dbi::ndBOTH_WAYS);
    EXPECT_EQ(read.Limit(), 10u);
    ASSERT_NE(read.Position(), nullptr);
    EXPECT_EQ((*read.Position())[L"Код"].ToLong(), 6);
    // Reading copies the key as well: the navigation must not point into the record it was read
    // from.
    EXPECT_NE(read.Position().get(), &written[L"Position"].Ref<Record>());

    // A missing key is written as a null field rather than left out, since the presence of
    // Position is what marks the kind on reading.
    const dbi::Navigation keyless(dbi::NavigationPositionTag{}, 3, dbi::noBEFORE, false);
    const Record withoutKey = CreateNavigationParam(keyless);
    EXPECT_TRUE(withoutKey[L"Position"].IsNull());
    EXPECT_TRUE(GetNavigationParam(withoutKey) == keyless);
}

TEST(PagingRecordTest, PositionKeyRecordRefusals) {
    struct Case {
        const char* what;
        bool keyHasField;
        bool withLimit;
        std::wstring message;
    };
    // The second case breaks both rules at once, so its text shows which check runs first.
    const Case cases[] = {
        {"key without fields", false, true,
         L"В поле \"Position\" должен быть указан непустой список ключевых полей!"},
        {"key checked before the limit", false, false,
         L"В поле \"Position\" должен быть указан непустой список ключевых полей!"},
        {"no limit", true, false,
         L"Не найден обязательный атрибут записи \"Навигация\" \"Limit\"!"},
    };
    for (const Case& c : cases) {
        Record key;
        if (c.keyHasField) key.AddInt64(L"Код", 1);
        Record record;
        record.AppendField(L"Position", ftRECORD, 0).Set(key);
        record.AddString(L"Order", L"after");
        if (c.withLimit) record.AddInt64(L"Limit", 1);
        EXPECT_EQ(ThrownMessage([&] { GetNavigationParam(record); }), c.message) << c.what;
    }
}

TEST(PagingRecordTest, EveryTextReadsAsNoPaging) {
    // The middle text looks like a page record and still gives a null navigation.
    for (const wchar_t* text : {L"", L"{Страница: 2}", L"null"})
        EXPECT_TRUE(DeStringify<dbi::Navigation>::FromString(StringView(text)).IsNull());
}

}  // namespace
}  // namespace ovra::bl
