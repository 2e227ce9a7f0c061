// The field type of a record-set column that holds values of a C++ type, and the typed
// append of such a field format to a record format:
//
//   ovra::ColumnFieldType<ovra::Date>::value;                 // ovra::ftDATE
//   auto format = ovra::CreateRecFormat();
//   ovra::AppendTypedField<long>(*format, L"Код", 0);          // a 64-bit integer field
//
// The columns added by RecordSet::AddCol<T> and RecordSet::InsCol<T> are made this way.
#pragma once

#include <string>

#include "base/fields/field_type.h"
#include "base/fields/ifield.h"
#include "base/records/record_format.h"
#include "base/values/value_fwd.h"

namespace ovra {

class Record;
class RecordSet;

template <class T>
struct ColumnFieldType;

#define OVRA_COLUMN_FIELD_TYPE(T, type)          \
    template <>                                  \
    struct ColumnFieldType<T> {                  \
        static constexpr FieldType value = type; \
    };
OVRA_COLUMN_FIELD_TYPE(bool, ftBOOL)
OVRA_COLUMN_FIELD_TYPE(short, ftINT16)
OVRA_COLUMN_FIELD_TYPE(int, ftINT32)
OVRA_COLUMN_FIELD_TYPE(long, ftINT64)
OVRA_COLUMN_FIELD_TYPE(std::wstring, ftSTRING)
OVRA_COLUMN_FIELD_TYPE(float, ftFLOAT)
OVRA_COLUMN_FIELD_TYPE(double, ftDOUBLE)
OVRA_COLUMN_FIELD_TYPE(Record, ftRECORD)
OVRA_COLUMN_FIELD_TYPE(RecordSet, ftRECORD_SET)
OVRA_COLUMN_FIELD_TYPE(DateTime, ftDATE_TIME)
OVRA_COLUMN_FIELD_TYPE(Time, ftTIME)
OVRA_COLUMN_FIELD_TYPE(TimeInterval, ftTIME_INTERVAL)
OVRA_COLUMN_FIELD_TYPE(TriFlags, ftFLAGS)
OVRA_COLUMN_FIELD_TYPE(EnumInfo, ftENUM)
OVRA_COLUMN_FIELD_TYPE(Date, ftDATE)
OVRA_COLUMN_FIELD_TYPE(Decimal, ftMONEY)
OVRA_COLUMN_FIELD_TYPE(BlobInfo, ftBLOB)
OVRA_COLUMN_FIELD_TYPE(FlagsMask, ftFLAGS_MASK)
OVRA_COLUMN_FIELD_TYPE(boost::uuids::uuid, ftUUID)
OVRA_COLUMN_FIELD_TYPE(ObjectId, ftOBJECT_ID)
OVRA_COLUMN_FIELD_TYPE(Binary, ftBINARY)
OVRA_COLUMN_FIELD_TYPE(RpcFile, ftRPC_FILE)
OVRA_COLUMN_FIELD_TYPE(HashTable, ftANY_VALUE)
OVRA_COLUMN_FIELD_TYPE(AnyValue, ftANY_VALUE)
OVRA_COLUMN_FIELD_TYPE(MixedArray, ftANY_VALUE)
OVRA_COLUMN_FIELD_TYPE(OptArray<std::wstring>, ftSTRING_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<boost::uuids::uuid>, ftUUID_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<short>, ftINT16_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<int>, ftINT32_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<long>, ftINT64_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<float>, ftFLOAT_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<double>, ftDOUBLE_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<bool>, ftBOOL_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<Decimal>, ftMONEY_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<Date>, ftDATE_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<Time>, ftTIME_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<DateTime>, ftDATE_TIME_ARRAY)
OVRA_COLUMN_FIELD_TYPE(OptArray<TimeInterval>, ftTIME_INTERVAL_ARRAY)
#undef OVRA_COLUMN_FIELD_TYPE

namespace detail {

// Logs that a never-null field is being appended without a default value.
void WarnValueOnlyWithoutDefault(int options);

}  // namespace detail

// Appends a field format of T's field type (Add's errors pass through). foVALUE_ONLY is
// kept but logged as a warning: these appends give no default value.
template <class T>
IFldFormat& AppendTypedField(RecordFormat& format, const std::wstring& name, int options) {
    detail::WarnValueOnlyWithoutDefault(options);
    return format.Add(name, ColumnFieldType<T>::value, options);
}

// Flags and enumerations with their dictionary.
template <class T>
requires(std::is_same_v<T, TriFlags> || std::is_same_v<T, EnumInfo>) IFldFormat& AppendTypedField(
    RecordFormat& format, const std::wstring& name, FieldDictionary dictionary, int options) {
    detail::WarnValueOnlyWithoutDefault(options);
    return format.Add(name, ColumnFieldType<T>::value, std::move(dictionary), options);
}

// Money and money arrays with their precision.
template <class T>
requires(std::is_same_v<T, Decimal> || std::is_same_v<T, OptArray<Decimal>>)
    IFldFormat& AppendTypedField(RecordFormat& format, const std::wstring& name,
                                 const PrecisionSetter& precision, int options) {
    detail::WarnValueOnlyWithoutDefault(options);
    return format.Add(name, ColumnFieldType<T>::value, precision, options);
}

}  // namespace ovra
