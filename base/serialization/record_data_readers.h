// Readers of the data section "d" of a record object: the member-by-name form of old peers
// (protocol 2 and below), collected as LegacyFieldValue entries and assigned once the record
// exists, and the positional form (protocol 3 on), read straight into the record's fields.
//
//   void ReadOld(const ovra::IObjectReader& data, const ovra::RecordFormat& format) {
//       ovra::RecordFormatCache cache;
//       std::vector<ovra::detail::LegacyFieldValue> values;
//       data.IterateObject([&](const ovra::StringView& name, const ovra::IObjectReader& member) {
//           ovra::detail::ReadFieldValueByType(format, cache, values, name, member);
//       });
//   }
#pragma once

#include <boost/uuid/uuid.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/time.h"
#include "base/datetime/time_interval.h"
#include "base/records/navigation.h"
#include "base/records/record.h"
#include "base/recordset/record_set.h"
#include "base/serialization/hierarchy_value.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/record_format_parser.h"
#include "base/text/opt_array.h"
#include "base/values/any_value.h"
#include "base/values/decimal.h"

namespace ovra::detail {

struct LegacyNull {};

// One member of an old peer's "d": the field's name as the format stores it and the value in
// the kind the member's shape and the field's type chose.
struct LegacyFieldValue {
    using Value =
        std::variant<LegacyNull, bool, std::wstring, double, long,
                     std::shared_ptr<std::stringstream>, HierarchyValue, ObjectId, AnyValue,
                     OptArray<bool>, OptArray<short>, OptArray<int>, OptArray<long>,
                     OptArray<float>, OptArray<double>, OptArray<Decimal>, OptArray<std::wstring>,
                     OptArray<Date>, OptArray<Time>, OptArray<DateTime>, OptArray<TimeInterval>,
                     OptArray<boost::uuids::uuid>, std::shared_ptr<Record>,
                     std::shared_ptr<RecordSet>, dbi::Navigation>;

    std::wstring name;
    Value value;
};

// Appends the value of the member `name` of an old peer's "d"; the field must be in the
// format (else the format's missing-name error). An object for a field that is neither a
// nested record, record set, navigation nor dynamic value throws RPCObjectParseException
// "Значение поля "<name>" не может объектом".
void ReadFieldValueByType(const RecordFormat& format, RecordFormatCache& cache,
                          std::vector<LegacyFieldValue>& values, const StringView& name,
                          const IObjectReader& member);

// Stores one entry into the record's field of its name.
void AssignLegacyFieldValue(Record& record, LegacyFieldValue& entry);

// A nested record, record-set or navigation object (by the field's type) into the field, numbering
// its formats in the outer object's cache.
void ReadNestedValue(IField& field, RecordFormatCache& cache, const IObjectReader& object);

// Reads one element of a positional "d" into the field at `position`, then advances it.
void ReadRecordDataElement(Record& record, unsigned long& position, RecordFormatCache& cache,
                           const IObjectReader& element);

// An old peer's hierarchy array: [node, number] at protocol 1, [[number, name], node,
// has children] at protocol 2.
void ReadHierarchyValue(const IObjectReader& reader, HierarchyValue& value);

// The elements as the quoted braces text that flags and text fields parse: {"a","b"}.
std::wstring BracesText(const IObjectReader& array);

}  // namespace ovra::detail
