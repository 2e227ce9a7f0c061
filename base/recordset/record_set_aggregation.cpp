// Grouping the rows of a record set by some of its fields and collecting each group's rows
// into a nested record set, or the values of one field of each group into an array field.
#include <algorithm>
#include <map>
#include <vector>

#include "base/recordset/aggregation_key.h"
#include "base/recordset/record_set_impl.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

// Both aggregations walk the source rows once, keeping a map from each row's group key to the
// position of its result row. The first row with a key appends a result row and copies the group
// values into it; a later row finds that position and only extends the nested set or array there.
// Result rows therefore stand in order of first appearance, not in key order. Field names are
// turned into column indexes before that walk, and an unknown name throws, so the row loops index
// fields without checking them again. For arrays, the value field's type picks the element type.
std::vector<unsigned long> ResolveNames(const RecordFormat& format,
                                        IEnumerator<StringView>& names) {
    std::vector<unsigned long> indexes;
    while (names.MoveNext()) {
        const StringView name = names.GetCurrent();
        const unsigned long index = format.TestName(name);
        if (index >= format.Count()) {
            detail::ThrowInternalErrorFormat(L"RecordSet::Aggregate: no field %1% present",
                                             std::wstring(name.data(), name.size()));
        }
        // Order and repeats are kept as given, since position i in this list is also column i of
        // the format built from it.
        indexes.push_back(index);
    }
    return indexes;
}

// Target fields 0, 1, ... take the source's fields at `from`.
void AssignFields(Record& target, const Record& source, const std::vector<unsigned long>& from) {
    // With `from` = {3, 1}, target field 0 takes source field 3 and target field 1 takes source
    // field 1. The target's format must begin with those fields in that order; a column after
    // them, such as the array, is left to the caller.
    for (unsigned long i = 0; i < from.size(); ++i) target[i].Assign(source[from[i]]);
}

// Collects the value field of each group's rows, in row order, as an array of T in a new
// last column of type `array_type`.
template <class T>
RecordSet CollectArrays(const RecordSet::RSImpl& source,
                        const std::shared_ptr<RecordFormat>& result_format,
                        const std::vector<unsigned long>& groups, unsigned long value_index,
                        const StringView& array_name, FieldType array_type) {
    // The caller's format holds just the group fields at this point, and the column must be in it
    // before the result set is built on it. An array name equal to a group field's name is refused
    // by Add.
    result_format->Add(array_name, array_type, 0);
    const unsigned long array_index = result_format->Count() - 1;
    RecordSet result(result_format, std::wstring());
    RecordSet::RSImpl& target = result.MutableImpl();
    // The map holds row positions, not references, and rows are only appended, so an entry stays
    // right while the target grows.
    std::map<AggregationKey, unsigned long> group_rows;
    for (const auto& row_pointer : source.rows) {
        const Record& row = *row_pointer;
        AggregationKey key(row, groups);
        const IField& value = row[value_index];
        // A null value stays in the array as an empty element, so the array is as long as the
        // group has rows: 5 and null give {5, none}.
        boost::optional<T> element;
        if (!value.IsNull()) element = value.Ref<T>();
        const auto found = group_rows.find(key);
        if (found == group_rows.end()) {
            // RowCount is read before the append, so it is the index the new row is about to get:
            // 0 for the first group, 1 for the second. Taken after the append it would point one
            // row too far.
            group_rows.emplace(key, target.RowCount());
            Record& grouped = target.AppendEmptyRow();
            AssignFields(grouped, row, groups);
            // Setting a one-element array gives the field a value, which the push_back for later
            // rows of the group relies on.
            grouped[array_index].Set(OptArray<T>{std::move(element)});
            continue;
        }
        target.CheckRow(found->second);
        Record& grouped = *target.rows[found->second];
        grouped[array_index].Ref<OptArray<T>>().push_back(std::move(element));
    }
    return result;
}

// Every field of the format, in format order, that is not a group field.
std::vector<unsigned long> FieldsBesides(const RecordFormat& format,
                                         const std::vector<unsigned long>& groups) {
    std::vector<unsigned long> indexes;
    for (unsigned long i = 0; i < format.Count(); ++i) {
        // With four fields and groups {2, 0} this gives {1, 3}: the format's order counts, not the
        // order of the group names.
        if (std::find(groups.begin(), groups.end(), i) == groups.end()) indexes.push_back(i);
    }
    return indexes;
}

}  // namespace

// Without `nested_fields` the nested set gets all fields that are not group fields. A given list
// is used as it stands, in its own order, and nothing here keeps it from naming a group field too.
RecordSet RecordSet::AggregateImpl(IEnumerator<StringView>& group_fields,
                                   const StringView& nested_name,
                                   IEnumerator<StringView>* nested_fields) const {
    const RSImpl& source = Impl();
    const RecordFormat& format = *source.format;
    const std::vector<unsigned long> groups = ResolveNames(format, group_fields);
    // Without group fields all rows would share one empty key and fall into one group. The check
    // stands before the row loop, so it also refuses a source without rows.
    if (groups.empty()) {
        detail::ThrowInternalError(
            L"RecordSet::Aggregate: empty field set for aggregation specified");
    }
    const std::vector<unsigned long> nested =
        nested_fields ? ResolveNames(format, *nested_fields) : FieldsBesides(format, groups);

    auto result_format = std::make_shared<RecordFormat>();
    for (const unsigned long index : groups) result_format->AddFieldFormat(format.FormatOf(index));
    result_format->Add(nested_name, ftRECORD_SET, 0);
    // The nested set's column comes after the group fields: with two group fields its index is 2.
    const unsigned long nested_index = result_format->Count() - 1;
    // One format object for every group's nested set.
    auto nested_format = std::make_shared<RecordFormat>();
    for (const unsigned long index : nested) nested_format->AddFieldFormat(format.FormatOf(index));

    RecordSet result(result_format, std::wstring());
    RSImpl& target = result.MutableImpl();
    std::map<AggregationKey, unsigned long> group_rows;
    for (const auto& row_pointer : source.rows) {
        const Record& row = *row_pointer;
        AggregationKey key(row, groups);
        const auto found = group_rows.find(key);
        if (found == group_rows.end()) {
            group_rows.emplace(key, target.RowCount());
            Record& grouped = target.AppendEmptyRow();
            AssignFields(grouped, row, groups);
            // The group's first row goes in before the set is stored in the field, so no group
            // ends up with an empty nested set.
            auto set = std::make_shared<RecordSet>(nested_format, std::wstring());
            AssignFields(set->MutableImpl().AppendEmptyRow(), row, nested);
            grouped[nested_index].Set(set);
            continue;
        }
        target.CheckRow(found->second);
        // The set is reached by reference inside the result row, so the append extends the stored
        // set itself.
        RecordSet& set = (*target.rows[found->second])[nested_index].Ref<RecordSet>();
        AssignFields(set.MutableImpl().AppendEmptyRow(), row, nested);
    }
    return result;
}

// A wrong call fails at the first of these: unknown group field, no group field, unknown value
// field, value type without an array type, array name already taken. The value field may also be
// one of the group fields.
RecordSet RecordSet::ArrayAggregateImpl(IEnumerator<StringView>& group_fields,
                                        const StringView& value_field,
                                        const StringView& array_name) const {
    const RSImpl& source = Impl();
    const RecordFormat& format = *source.format;
    const std::vector<unsigned long> groups = ResolveNames(format, group_fields);
    if (groups.empty()) {
        detail::ThrowInternalError(
            L"RecordSet::ArrayAggregate: empty field set for aggregation specified");
    }
    auto result_format = std::make_shared<RecordFormat>();
    for (const unsigned long index : groups) result_format->AddFieldFormat(format.FormatOf(index));
    const unsigned long value_index = format.IndexByName(value_field);
    const FieldType type = format.TypeOf(value_index);
    // T appears in no parameter and can't be deduced, so each case names it through operator()<T>.
    auto collect = [&]<class T>(FieldType array_type) {
        return CollectArrays<T>(source, result_format, groups, value_index, array_name, array_type);
    };
    switch (type) {
        case ftBOOL:
            return collect.operator()<bool>(ftBOOL_ARRAY);
        // These integer types share long elements and one array type, so the result's column
        // doesn't show which of them the source had.
        case ftINT16:
        case ftINT32:
        case ftINT64:
            return collect.operator()<long>(ftINT64_ARRAY);
        case ftFLOAT:
        case ftDOUBLE:
            return collect.operator()<double>(ftDOUBLE_ARRAY);
        case ftMONEY:
            return collect.operator()<Decimal>(ftMONEY_ARRAY);
        case ftSTRING:
            return collect.operator()<std::wstring>(ftSTRING_ARRAY);
        case ftDATE:
            return collect.operator()<Date>(ftDATE_ARRAY);
        case ftTIME:
            return collect.operator()<Time>(ftTIME_ARRAY);
        case ftDATE_TIME:
            return collect.operator()<DateTime>(ftDATE_TIME_ARRAY);
        case ftUUID:
            return collect.operator()<boost::uuids::uuid>(ftUUID_ARRAY);
        case ftTIME_INTERVAL:
            return collect.operator()<TimeInterval>(ftTIME_INTERVAL_ARRAY);
        // A type without a case ends here, ftINT8 among them, whether or not the source has rows.
        default:
            detail::ThrowInternalErrorFormat(
                L"RecordSet::ArrayAggregate: type of field \"%1%\" (%2%) does not support "
                L"aggregation to array",
                std::wstring(value_field.data(), value_field.size()), FieldTypeName(type));
    }
}

}  // namespace ovra
