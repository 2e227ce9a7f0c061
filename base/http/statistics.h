// Statistics samples that parts of the library report, and the process-wide collector that
// receives them. Nothing is collected until a program registers a collector.
//
//   static ovra::Factory::TemplateItem<ovra::stats::IStatisticCollector, MyCollector> item(
//       ovra::stats::GetStatisticCollectorFactory());
//   ovra::stats::AddUnit(ovra::stats::StatisticUnit(unitType, timestamp, 1));
#pragma once

#include <cstdint>

#include "base/http/factory.h"
#include "base/log/log_timestamp.h"

namespace ovra::stats {

// The kind of a sample; the logger reports its warnings and errors as unit type 18.
using UnitType = int32_t;

// One sample: its kind, two fields the reporter may fill (0 when not), when it was taken
// and its value.
struct StatisticUnit {
    StatisticUnit(UnitType type, const log::LogTimestamp& time, long value)
        : type(type), time(time.time), utcOffset(time.utcOffset), value(value) {}

    UnitType type;
    int32_t field32 = 0;
    int64_t field64 = 0;
    DateTime time;
    int16_t utcOffset;
    long value;
};

class IStatisticCollector {
public:
    virtual ~IStatisticCollector() = default;
    virtual void Add(const StatisticUnit& unit) = 0;
};

// The factory of collectors; empty unless a program registers one.
Factory::AbstractFactory& GetStatisticCollectorFactory();

// Hands the sample to the current collector; without one it is dropped.
void AddUnit(const StatisticUnit& unit);

}  // namespace ovra::stats
