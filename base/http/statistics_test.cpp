/*
 * Checks that a storage registered for a scope receives the units passed to AddUnit, and is no
 * longer the current one after that scope.
 */
#include "base/http/statistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace ovra::stats {
namespace {

class KeepingStorage : public StatisticStorageTemplate {
public:
    void AddUnit(const StatisticUnit& unit) override { values.push_back(unit.value); }
    std::vector<int64_t> values;
};

TEST(Statistics, UnitsGoToTheNewestStorageAndTheDefaultDropsThem) {
    const log::LogTimestamp now{};
    Factory::AbstractFactory& point = GetStatisticStorageFactory();
    ASSERT_NE(Factory::CurrentObject<StatisticStorageTemplate>(point), nullptr);
    AddUnit(StatisticUnit(3, now, 1));  // the default storage: nothing to observe, no failure
    {
        Factory::TemplateItem<StatisticStorageTemplate, KeepingStorage> item(point);
        // The third argument becomes the value, so the storage must end up holding exactly 7.
        StatisticUnit unit(18, now, 7);
        EXPECT_EQ(unit.field32, 0);
        EXPECT_EQ(unit.words[3], 0u);
        AddUnit(unit);
        EXPECT_EQ(item.Implementation().values, std::vector<int64_t>{7});
    }
    // The cast also yields null for another storage type, so this proves only that KeepingStorage
    // was withdrawn.
    EXPECT_EQ(
        dynamic_cast<KeepingStorage*>(Factory::CurrentObject<StatisticStorageTemplate>(point)),
        nullptr);
}

}  // namespace
}  // namespace ovra::stats
