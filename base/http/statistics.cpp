#include "base/http/statistics.h"

namespace ovra::stats {

void StatisticStorageTemplate::AddUnit(const StatisticUnit&) {}

Factory::AbstractFactory& GetStatisticStorageFactory() {
    static Factory::AbstractFactory factory;
    // Registered right after the point is made, so it is always the oldest item.
    static Factory::TemplateItem<StatisticStorageTemplate, StatisticStorageTemplate> defaultItem(
        factory);
    return factory;
}

void AddUnit(const StatisticUnit& unit) {
    if (auto* storage =
            Factory::CurrentObject<StatisticStorageTemplate>(GetStatisticStorageFactory())) {
        storage->AddUnit(unit);
    }
}

}  // namespace ovra::stats
