/*
 * Builds and compares row keys made of field pointers, kept inline or on the heap depending on
 * their count. Copies duplicate the pointers, so they depend on the same row.
 */
#include "base/recordset/aggregation_key.h"

#include <algorithm>

namespace ovra {

void AggregationKey::Allocate(unsigned long count) {
    count_ = count;
    // Up to five fields need no allocation beyond the key itself.
    if (count > kInline) {
        heap_ = std::make_unique<const IField*[]>(count);
    } else {
        // Fields() prefers the heap array whenever it exists, so a shorter key assigned over a
        // longer one must release it.
        heap_.reset();
    }
}

AggregationKey::AggregationKey(const Record& row, const std::vector<unsigned long>& indexes) {
    Allocate(indexes.size());
    const IField** fields = MutableFields();
    for (unsigned long i = 0; i < count_; ++i) fields[i] = &row[indexes[i]];
}

AggregationKey::AggregationKey(const AggregationKey& other) {
    Allocate(other.count_);
    std::copy(other.Fields(), other.Fields() + count_, MutableFields());
}

AggregationKey& AggregationKey::operator=(const AggregationKey& other) {
    if (this != &other) {
        Allocate(other.count_);
        std::copy(other.Fields(), other.Fields() + count_, MutableFields());
    }
    return *this;
}

AggregationKey::~AggregationKey() = default;

bool AggregationKey::operator<(const AggregationKey& other) const {
    const IField* const* mine = Fields();
    const IField* const* theirs = other.Fields();
    // Bounded by this key's count, so both keys need the same number of fields.
    for (unsigned long i = 0; i < count_; ++i) {
        if (mine[i]->Less(*theirs[i])) return true;
        if (theirs[i]->Less(*mine[i])) return false;
    }
    // Equal keys are not less, as ordered containers require.
    return false;
}

}  // namespace ovra
