/*
 * Joins two record sets by indexing the key values of one and walking the rows of the other,
 * looking up the matches of each walked row. The builder calls first leave conditions and column
 * lists in the shared Impl; a join then resolves them into column indexes, builds the result
 * format with the left part before the right, and fills the rows. A finished join stores its
 * result and clears the conditions and lists, so each join in a chain needs conditions of its own.
 * The one-set joins pass a copy of the stored result as the left set.
 */
#include "base/recordset/query.h"

#include <algorithm>
#include <optional>

#include "base/recordset/aggregation_key.h"
#include "base/recordset/record_set_impl.h"
#include "base/text/error_log.h"

namespace ovra {

// The kind picks the walked set and decides whether a walked row without a match still gives a
// result row.
enum class JoinKind { Inner, Left, Right };

class Query::Impl {
public:
    Query::Impl& Join(JoinKind kind, const RecordSet& left, const RecordSet& right);

    std::map<std::wstring, std::wstring> conditions;
    std::vector<JKey> leftColumns;
    std::vector<JKey> rightColumns;
    // Empty until a first join succeeds; a join that throws leaves the earlier result here.
    std::optional<RecordSet> result;
};

namespace {

unsigned long FindColumn(const RecordFormat& format, const std::wstring& name) {
    const unsigned long index = format.TestName(name);
    // An index at or past Count() is read as an absent name.
    if (index >= format.Count()) {
        detail::ThrowInternalErrorFormat(L"JoinRecordSet: no field \"%1%\" present", name);
    }
    return index;
}

[[noreturn]] void ThrowCollision(const std::wstring& name) {
    detail::ThrowInternalErrorFormat(
        L"JoinRecordSet: collision on result format, field \"%1%\" already exists", name);
}

void AppendRenamed(RecordFormat& target, const IFldFormat& source, const std::wstring& name) {
    // The source format is const and belongs to an input set, so the new name goes on a clone.
    const std::unique_ptr<IFldFormat> copy = source.Clone(nullptr, nullptr);
    copy->SetName(StringView(name));
    target.AddFieldFormat(*copy);
}

// Appends one side's columns to the result format; the source indexes of a listed side.
std::vector<unsigned long> AppendSide(RecordFormat& result, const RecordFormat& side,
                                      const std::vector<JKey>& columns, bool check_collisions) {
    std::vector<unsigned long> indexes;
    if (columns.empty()) {
        for (unsigned long i = 0; i < side.Count(); ++i) {
            const IFldFormat& field = side.GetUnchecked(i);
            if (check_collisions && result.TestName(field.Name()) < result.Count()) {
                ThrowCollision(field.Name());
            }
            result.AddFieldFormat(field);
        }
        // No indexes means all columns in their own order, and FillPart reads an empty vector the
        // same way; the two must agree.
        return indexes;
    }
    for (const JKey& column : columns) {
        // The result already holds the columns listed before this one, so with the check on, two
        // columns given one result name collide too.
        if (check_collisions && result.TestName(column.result) < result.Count()) {
            ThrowCollision(column.result);
        }
        const unsigned long index = FindColumn(side, column.source);
        AppendRenamed(result, side.GetUnchecked(index), column.result);
        indexes.push_back(index);
    }
    return indexes;
}

// Result columns [first, first + count) take the row's columns (listed ones, or all).
void FillPart(Record& target, unsigned long first, const Record& source,
              const std::vector<unsigned long>& indexes) {
    if (indexes.empty()) {
        for (unsigned long j = 0; j < source.Count(); ++j) target[first + j] = source[j];
        return;
    }
    for (unsigned long j = 0; j < indexes.size(); ++j) target[first + j] = source[indexes[j]];
}

}  // namespace

Query::Impl& Query::Impl::Join(JoinKind kind, const RecordSet& left, const RecordSet& right) {
    if (conditions.empty()) detail::ThrowInternalError(L"JoinRecordSet: no fields for join.");
    // A key column of one name on both sides is taken once: from the walked side.
    std::vector<JKey>& defaulted = kind == JoinKind::Right ? leftColumns : rightColumns;
    // On an unmatched row only the walked side has values, so a shared key taken from that side is
    // filled from a real row in every result row.
    const RecordSet& defaulted_set = kind == JoinKind::Right ? left : right;
    // A list given by the caller is left as it is, so a key column named in it can still collide
    // with the other side.
    if (defaulted.empty()) {
        std::vector<std::wstring> shared_keys;
        for (const auto& [left_name, right_name] : conditions) {
            if (left_name == right_name) shared_keys.push_back(left_name);
        }
        // Without a shared name the list stays empty and the side gives all its columns. With the
        // condition k to k and right columns k and r, the list becomes just r.
        if (!shared_keys.empty()) {
            const RecordFormat& format = *defaulted_set.Format();
            for (unsigned long i = 0; i < format.Count(); ++i) {
                const std::wstring& name = format.GetUnchecked(i).Name();
                if (std::find(shared_keys.begin(), shared_keys.end(), name) == shared_keys.end()) {
                    defaulted.emplace_back(name);
                }
            }
        }
    }

    const RecordFormat& left_format = *left.Format();
    const RecordFormat& right_format = *right.Format();
    std::vector<unsigned long> left_keys;
    std::vector<unsigned long> right_keys;
    // Both vectors grow in step: position i in each belongs to the same condition, and the keys of
    // the two sets can only match while that order is kept.
    for (const auto& [left_name, right_name] : conditions) {
        left_keys.push_back(FindColumn(left_format, left_name));
        right_keys.push_back(FindColumn(right_format, right_name));
    }
    auto format = std::make_shared<RecordFormat>();
    // The left part goes into an empty format, so only the right part is checked against names
    // already there.
    const std::vector<unsigned long> left_indexes =
        AppendSide(*format, left_format, leftColumns, false);
    const std::vector<unsigned long> right_indexes =
        AppendSide(*format, right_format, rightColumns, true);
    // An empty list counts as the full format. With left columns k and l and a right list of r,
    // the result has 3 columns, the right width is 1 and the right part starts at 3 - 1 = 2.
    const unsigned long right_width =
        rightColumns.empty() ? right_format.Count() : rightColumns.size();
    const unsigned long right_first = format->Count() - right_width;

    RecordSet joined(format, std::wstring());
    RecordSet::RSImpl& target = joined.MutableImpl();
    const bool walk_left = kind != JoinKind::Right;
    const RecordSet& walked = walk_left ? left : right;
    const RecordSet& indexed = walk_left ? right : left;
    const std::vector<unsigned long>& walked_keys = walk_left ? left_keys : right_keys;
    const std::vector<unsigned long>& indexed_keys = walk_left ? right_keys : left_keys;
    // A multimap keeps equal keys in insertion order, so matches come out in the row order of the
    // indexed set.
    std::multimap<AggregationKey, unsigned long> index;
    for (unsigned long row = 0; row < indexed.Size(); ++row) {
        index.emplace(AggregationKey(indexed.Row(row), indexed_keys), row);
    }
    for (unsigned long row = 0; row < walked.Size(); ++row) {
        const Record& walked_row = walked.Row(row);
        const auto [first, last] = index.equal_range(AggregationKey(walked_row, walked_keys));
        for (auto match = first; match != last; ++match) {
            // Walked and indexed rows are turned back into left and right here, since the result
            // format is laid out left first for every kind.
            const Record& left_row = walk_left ? walked_row : indexed.Row(match->second);
            const Record& right_row = walk_left ? indexed.Row(match->second) : walked_row;
            Record& emitted = target.AppendEmptyRow();
            FillPart(emitted, 0, left_row, left_indexes);
            FillPart(emitted, right_first, right_row, right_indexes);
        }
        // Only an unmatched row of an outer join goes on. It gives one row with the walked side's
        // part filled and the other part left as AppendEmptyRow made it.
        if (first != last || kind == JoinKind::Inner) continue;
        Record& emitted = target.AppendEmptyRow();
        if (walk_left) {
            FillPart(emitted, 0, walked_row, left_indexes);
        } else {
            FillPart(emitted, right_first, walked_row, right_indexes);
        }
    }
    // Stored only once all rows are built, so an error thrown above leaves the previous result and
    // the conditions in place.
    result = joined;
    conditions.clear();
    leftColumns.clear();
    rightColumns.clear();
    return *this;
}

Query::Query() : impl_(std::make_unique<Impl>()) {}
// The moves and the destructor are defined here, where Impl is complete, because the unique_ptr
// must be able to delete it.
Query::Query(Query&& other) noexcept = default;
Query& Query::operator=(Query&& other) noexcept = default;
Query::~Query() = default;

Query& Query::On(const std::map<std::wstring, std::wstring>& conditions) {
    impl_->conditions = conditions;
    return *this;
}

Query& Query::FromLeft(const std::vector<JKey>& columns) {
    impl_->leftColumns = columns;
    return *this;
}

Query& Query::FromRight(const std::vector<JKey>& columns) {
    impl_->rightColumns = columns;
    return *this;
}

Query& Query::InnerJoin(const RecordSet& left, const RecordSet& right) {
    impl_->Join(JoinKind::Inner, left, right);
    return *this;
}

Query& Query::LeftJoin(const RecordSet& left, const RecordSet& right) {
    impl_->Join(JoinKind::Left, left, right);
    return *this;
}

Query& Query::RightJoin(const RecordSet& left, const RecordSet& right) {
    impl_->Join(JoinKind::Right, left, right);
    return *this;
}

namespace {

// The stored result as the left set: a copy, since the join replaces the stored result.
RecordSet PreviousResult(const std::optional<RecordSet>& result) {
    if (!result) {
        detail::ThrowInternalError(L"JoinRecordSet: can`t merge without previous result.");
    }
    return *result;
}

}  // namespace

Query& Query::InnerJoin(const RecordSet& right) {
    // The argument is evaluated before the join looks at the conditions, so a missing result is
    // reported ahead of missing conditions. The temporary copy lives until the join returns.
    return InnerJoin(PreviousResult(impl_->result), right);
}

Query& Query::LeftJoin(const RecordSet& right) {
    return LeftJoin(PreviousResult(impl_->result), right);
}

Query& Query::RightJoin(const RecordSet& right) {
    return RightJoin(PreviousResult(impl_->result), right);
}

RecordSet Query::Select() const {
    if (!impl_->result) detail::ThrowInternalError(L"JoinRecordSet: no previous result present.");
    return *impl_->result;
}

}  // namespace ovra
