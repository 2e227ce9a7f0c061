/*
 * Runs CalcLimitOffset over a table of navigations and totals and compares both outputs, then
 * checks that a navigation without paging is refused with its exact text.
 */
#include "base/records/query_window.h"

#include <gtest/gtest.h>

#include "base/fields/fields_test_support.h"

namespace ovra::bl {
namespace {

using fields_test::ThrownMessage;

TEST(QueryWindowTest, LimitAndOffsetByKind) {
    struct Case {
        const char* what;
        dbi::Navigation navigation;
        unsigned long total;
        unsigned long limit;
        unsigned long offset;
    };
    // Page navigations are given as size, page, has-more; offset ones as offset, limit, has-more.
    // The three numbers that follow are the total, then the expected limit and offset.
    const Case cases[] = {
        {"page with has-more", dbi::Navigation(10, 2, true), 100, 11, 20},
        {"last page, remainder", dbi::Navigation(10, -1, false), 95, 10, 90},
        {"last page, exact", dbi::Navigation(10, -1, false), 100, 10, 90},
        {"last page of nothing", dbi::Navigation(10, -1, false), 0, 10, 0},
        {"offset", dbi::Navigation(dbi::NavigationOffsetTag{}, 7, 5, false), 100, 5, 7},
        {"from the end", dbi::Navigation(dbi::NavigationOffsetTag{}, -5, 5, false), 100, 5, 95},
        {"from the end, has-more", dbi::Navigation(dbi::NavigationOffsetTag{}, -5, 5, true), 100, 6,
         94},
        {"before the start", dbi::Navigation(dbi::NavigationOffsetTag{}, -20, 5, false), 10, 0, 0},
        {"partly before the start", dbi::Navigation(dbi::NavigationOffsetTag{}, -12, 5, false), 10,
         3, 0},
        {"position", dbi::Navigation(dbi::NavigationPositionTag{}, 8, dbi::ndFORWARD, true), 100, 9,
         0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so an output the call forgets to write fails the comparison instead
        // of passing by luck.
        unsigned long limit = 99, offset = 99;
        CalcLimitOffset(c.navigation, limit, offset, c.total);
        EXPECT_EQ(limit, c.limit) << c.what;
        EXPECT_EQ(offset, c.offset) << c.what;
    }
    // The values do not matter here, as the call must throw before it writes them.
    unsigned long limit = 0, offset = 0;
    EXPECT_EQ(ThrownMessage([&] { CalcLimitOffset(dbi::Navigation(), limit, offset, 1); }),
              L"При построении запроса передана пустая навигация!");
}

}  // namespace
}  // namespace ovra::bl
