#include "base/http/statistics.h"

namespace ovra::stats {

Factory::AbstractFactory& GetStatisticCollectorFactory() {
    static Factory::AbstractFactory factory;
    return factory;
}

void AddUnit(const StatisticUnit& unit) {
    if (auto* collector =
            Factory::CurrentObject<IStatisticCollector>(GetStatisticCollectorFactory())) {
        collector->Add(unit);
    }
}

}  // namespace ovra::stats
