// Selecting the rows of a record set that match a sample record field by field.
#include <vector>

#include "base/recordset/record_set_impl.h"

namespace ovra {
namespace {

// One sample field resolved to a column of the set, so names are looked up once and not for each
// row. `sample` points into the sample record, which must outlive the criterion.
struct Criterion {
    const IField* sample;
    bool sampleIsNull;
    unsigned long column;
};

// All criteria must hold, so an empty list matches every row.
bool Matches(const Record& row, const std::vector<Criterion>& criteria) {
    for (const Criterion& criterion : criteria) {
        const IField& field = row[criterion.column];
        // Null matches only null. Past the next line both fields are known to have values.
        if (field.IsNull() != criterion.sampleIsNull) return false;
        if (criterion.sampleIsNull) continue;
        if (!field.EqualWithName(*criterion.sample)) return false;
    }
    return true;
}

}  // namespace

// The result shares the format and takes over the key name; matching rows are appended in their
// old order.
RecordSet RecordSet::RSImpl::Select(const Record& sample) const {
    RecordSet result(format, keyName);
    std::vector<Criterion> criteria;
    for (unsigned long i = 0; i < sample.Count(); ++i) {
        const IField& field = sample[i];
        const unsigned long column = format->TestName(field.Name());
        // A sample field the set does not have can match no row.
        if (column >= format->Count()) return result;
        criteria.push_back(Criterion{&field, field.IsNull(), column});
    }
    RSImpl& target = result.MutableImpl();
    for (const auto& row : rows) {
        if (Matches(*row, criteria)) target.AppendRow(*row);
    }
    return result;
}

// Bit 0 of `flags` asks for the metadata to be carried over.
RecordSet RecordSet::Filter(const Record& sample, int flags) {
    RecordSet result = MutableImpl().Select(sample);
    if ((flags & 1) != 0) result.metadata_.Reset(metadata_, true, nullptr, true, nullptr);
    return result;
}

void RecordSet::Filter(FunctionView<bool(const Record&)> keep) {
    RSImpl& impl = MutableImpl();
    // The index moves on only when a row is kept: after row 1 is deleted its successor stands at 1
    // and is tested next.
    for (unsigned long i = 0; i < impl.RowCount();) {
        if (keep(*impl.rows[i])) {
            ++i;
        } else {
            impl.DeleteRow(i);
        }
    }
}

RecordSet RecordSet::FilterCopy(FunctionView<bool(const Record&)> keep) {
    const RSImpl& impl = MutableImpl();
    RecordSet result(impl.format, std::wstring());
    // The metadata is carried over without a flag here.
    result.metadata_.Reset(metadata_, true, nullptr, true, nullptr);
    RSImpl& target = result.MutableImpl();
    for (const auto& row : impl.rows) {
        if (keep(*row)) target.AppendRow(*row);
    }
    return result;
}

}  // namespace ovra
