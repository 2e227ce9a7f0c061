// Statistics samples that parts of the library report, and the process-wide storage that
// receives them. The library's default storage drops every sample; a program registers its
// own to keep them.
//
//   class MyStorage : public ovra::stats::StatisticStorageTemplate {
//   public:
//       void AddUnit(const ovra::stats::StatisticUnit& unit) override { total += unit.value; }
//       std::atomic<int64_t> total{0};
//   };
//   static ovra::Factory::TemplateItem<ovra::stats::StatisticStorageTemplate, MyStorage> item(
//       ovra::stats::GetStatisticStorageFactory());
//   void CountCall() {   // 3: a method call
//       ovra::stats::AddUnit(ovra::stats::StatisticUnit(3, ovra::log::LogTimestamp::Now(), 1));
//   }
#pragma once

#include <cstdint>

#include "base/http/factory.h"
#include "base/log/log_timestamp.h"

namespace ovra::stats {

// The kind of a sample: 18 for log records, 3 for method calls.
using UnitType = int32_t;

// One sample: its kind, fields the reporter may fill (0 when not), when it was taken and its
// value.
struct StatisticUnit {
    StatisticUnit(UnitType type, const log::LogTimestamp& time, long value)
        : type(type), time(time.time), utcOffset(time.utcOffset), value(value) {}

    UnitType type;
    int32_t field32 = 0;
    int64_t field64 = 0;
    DateTime time;
    int16_t utcOffset;
    int64_t value;
    uint64_t words[4] = {};
};

// The storage interface; its own AddUnit drops the sample.
class StatisticStorageTemplate : public Factory::BaseFactoryObject<StatisticStorageTemplate> {
public:
    virtual void AddUnit(const StatisticUnit& unit);
};

// The registry point of storages; its first call registers the dropping default.
Factory::AbstractFactory& GetStatisticStorageFactory();

// Hands the sample to the current storage.
void AddUnit(const StatisticUnit& unit);

}  // namespace ovra::stats
