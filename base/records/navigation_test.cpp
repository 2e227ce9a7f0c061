/*
 * Checks null, page, offset and position navigations: what they answer, what they refuse and how
 * they compare. One table puts the four kinds through the same getters and then copies them. The
 * other tests pin the refusal texts, the arithmetic behind a page's offset, and the way positions
 * share their key record.
 */
#include "base/records/navigation.h"

#include <gtest/gtest.h>

#include "base/fields/fields_test_support.h"
#include "base/records/record.h"

namespace ovra::dbi {
namespace {

using fields_test::ThrownMessage;

TEST(NavigationTest, KindsAnswerTheirProperties) {
    struct Case {
        const char* what;
        Navigation navigation;
        int type;
        unsigned long limit;
        bool hasMore;
        int offset;  // -1: refused
    };
    Record key;
    key.AddInt64(L"Код", 7);
    // A page's offset is its size times its number, 20 * 3 = 60, so page 0 starts at record 0. The
    // offset kind takes the offset first and the limit second.
    const Case cases[] = {
        {"none", Navigation(), ntNULL, 0, false, -1},
        {"page", Navigation(NavigationPageTag{}, 20, 3, true), ntPAGE, 20, true, 60},
        {"offset", Navigation(NavigationOffsetTag{}, 15, 5, false), ntOFFSET, 5, false, 15},
        {"position", Navigation(NavigationPositionTag{}, key, 10, ndBACKWARD, true), ntPOSITION, 10,
         true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.navigation.Type(), c.type);
        EXPECT_EQ(c.navigation.IsNull(), c.type == ntNULL);
        EXPECT_EQ(c.navigation.Limit(), c.limit);
        EXPECT_EQ(c.navigation.HasMore(), c.hasMore);
        // IsNext and HasMore must give the same flag for these kinds.
        EXPECT_EQ(c.navigation.IsNext(), c.hasMore);
        if (c.offset >= 0)
            EXPECT_EQ(c.navigation.Offset(), c.offset);
        else
            EXPECT_THROW(c.navigation.Offset(), Exception);
        EXPECT_EQ(c.navigation.ToString(), L"");
        const Navigation copy(c.navigation);
        EXPECT_TRUE(copy == c.navigation);
    }
}

TEST(NavigationTest, RefusalsNameTheOperationAndKind) {
    const Navigation none;
    EXPECT_EQ(ThrownMessage([&] { none.Offset(); }),
              L"Свойство Offset недоступно для навигации с типом ntNULL");
    const Navigation offset(NavigationOffsetTag{}, 1, 2, false);
    EXPECT_EQ(ThrownMessage([&] { offset.Page(); }),
              L"Свойство Page недоступно для навигации с типом ntOFFSET");
    // Without a tag, the three arguments build a page.
    const Navigation page(20, 1, false);
    EXPECT_EQ(ThrownMessage([&] { page.Direction(); }),
              L"Свойство Direction недоступно для навигации с типом ntPAGE");
    const Navigation position(NavigationPositionTag{}, 5, noBEFORE, false);
    EXPECT_EQ(ThrownMessage([&] { position.RecsOnPage(); }),
              L"Свойство RecsOnPage недоступно для навигации с типом ntPOSITION");
    // The order value noBEFORE given above reads back as the direction ndBACKWARD. No key record
    // was given, so Position() is a null pointer.
    EXPECT_EQ(position.Direction(), ndBACKWARD);
    EXPECT_EQ(position.Position(), nullptr);
}

TEST(NavigationTest, PagesAndPositions) {
    Navigation page(NavigationPageTag{}, 20, 3, false);
    page.SetPage(5);
    // 20 records times page 5.
    EXPECT_EQ(page.Offset(), 100);
    EXPECT_EQ(page.Page(), 5);
    EXPECT_EQ(page.RecsOnPage(), 20u);
    EXPECT_FALSE(page == Navigation(NavigationPageTag{}, 20, 3, false));
    // A page whose offset leaves the 32-bit range is refused rather than wrapped.
    EXPECT_THROW(page.SetPage(200000000), Exception);
    // The refused call must leave page 5 in place.
    EXPECT_EQ(page.Offset(), 100);

    Record a;
    a.AddInt64(L"Код", 1);
    const Record b(a);
    const Navigation first(NavigationPositionTag{}, a, 10, ndFORWARD, false);
    const Navigation second(NavigationPositionTag{}, b, 10, ndFORWARD, false);
    // The keys have equal contents but are separate records, so the positions differ. The copy
    // below is equal and returns the same record pointer.
    EXPECT_FALSE(first == second);
    const Navigation copy = first;
    EXPECT_TRUE(copy == first);
    EXPECT_EQ(copy.Position(), first.Position());
    EXPECT_EQ((*first.Position())[L"Код"].ToLong(), 1);
}

}  // namespace
}  // namespace ovra::dbi
