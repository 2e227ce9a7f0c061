// ovra::AggregationKey, the key of one row over its fields at a list of indexes, ordered
// field by field with IField::Less. It points at the row's own fields and copies no value,
// so it is valid only while the row keeps its fields.
//
//   using Groups = std::map<ovra::AggregationKey, unsigned long>;
//   void Count(Groups& groups, const ovra::Record& row) {   // `row` outlives its key
//       ++groups[ovra::AggregationKey(row, {0, 2})];
//   }
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "base/records/record.h"

namespace ovra {

class AggregationKey {
public:
    // The row's fields at the indexes, in list order (ovra::Exception for an index beyond the
    // row's fields).
    AggregationKey(const Record& row, const std::vector<unsigned long>& indexes);
    AggregationKey(const AggregationKey& other);
    AggregationKey& operator=(const AggregationKey& other);
    ~AggregationKey();

    unsigned long Count() const { return count_; }
    const IField& Field(unsigned long i) const { return *Fields()[i]; }
    // At the first position where either field is less than the other, the lesser one's key
    // comes first; keys of one list are compared position by position.
    bool operator<(const AggregationKey& other) const;

private:
    static constexpr unsigned long kInline = 5;
    const IField* const* Fields() const { return heap_ ? heap_.get() : inline_.data(); }
    const IField** MutableFields() { return heap_ ? heap_.get() : inline_.data(); }
    void Allocate(unsigned long count);

    unsigned long count_ = 0;
    std::array<const IField*, kInline> inline_{};
    std::unique_ptr<const IField*[]> heap_;
};

}  // namespace ovra
