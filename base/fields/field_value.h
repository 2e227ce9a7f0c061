// ovra::FieldValue<T>: the value object of one content type, the state word of FieldData
// followed by the content.
//
//   ovra::FieldValue<long> value(5L, false, false);
//   value.Value();              // 5
//   value.FromString(L"-3");    // content -3
//   value.SetNull();            // ToString() is "null"; the content -3 stays
//
// Instances (content type: field types): void* 0; bool 1; long 3-6; double 7, 8; Decimal 9;
// std::wstring 11; TriFlags 12; FlagsMask 13; EnumInfo 14; Date 15; Time 16; DateTime 17;
// Binary 18; BlobInfo 19; LinkInfo 23; uuid 34; XmlInfo 35; ObjectId 48; TimeInterval 57; and the
// OptArray of long (36, 38, 39), std::wstring (37), bool (40), Decimal (41), uuid (42), Date (43),
// Time (44), DateTime (45), double (46, 47) and TimeInterval (58); a shared record 20, a shared
// record set 21 and a navigation 53 (field_value_records.cpp). The members are defined in the
// library for these instances only.
#pragma once

#include <boost/uuid/uuid.hpp>
#include <memory>
#include <string>

#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/time.h"
#include "base/datetime/time_interval.h"
#include "base/fields/field_data.h"
#include "base/records/blob_info.h"
#include "base/records/column_sort_parameters.h"
#include "base/records/navigation.h"
#include "base/text/opt_array.h"
#include "base/values/any_value.h"
#include "base/values/binary.h"
#include "base/values/decimal.h"
#include "base/values/flags_mask.h"
#include "base/values/navigation_result.h"
#include "base/values/object_id.h"
#include "base/values/rpc_file.h"
#include "base/values/tagged_values.h"
#include "base/values/tri_flags.h"
#include "base/values/xml_info.h"

namespace ovra {

class Record;
class RecordSet;

template <class T>
struct FieldContent;

template <class T>
class FieldValue : public FieldData {
public:
    // A value holding a copy of `value`: state 0x3EBC0000 plus 2 when not nullable, plus 4
    // when read-only. If the copy throws, the state word is 0 when the exception leaves.
    FieldValue(const T& value, bool not_nullable, bool read_only);
    // A value with the instance's default content (the invalid date, zero of precision 2,
    // the nil UUID, an empty array...) and the given state word (field_state::Make).
    explicit FieldValue(uint32_t state);
    FieldValue(const FieldValue& other);
    ~FieldValue() override;

    // A copy of the content; FieldReadNullException when the value has none.
    T Value() const;
    // The stored content whatever the state (the last content of a null value). Inline: typed
    // reads of a field come here without a call.
    const T& Content() const { return content_; }
    T& Content() { return content_; }
    // Writes a new content: FieldNotWritableException "Запрещена запись данных в поле!" for
    // a read-only value; the value is present afterwards.
    void Store(const T& value);
    void Store(T&& value);

    std::wstring ToString() const override;
    void FromString(const StringView& text) override;
    std::streamoff WriteTo(std::ostream& out) const override;
    void ReadFrom(std::istream& in) override;
    void ReadFrom(std::wistream& in) override;
    bool IsEqual(const FieldData& other) const override;
    bool IsEqual(const FieldData& other, const IFldFormat* format) const override;
    bool IsEqualValue(const FieldData& other) const override;
    bool IsEqualValue(const FieldData& other, const IFldFormat* format) const override;
    bool IsLess(const FieldData& other) const override;
    void Assign(const FieldData& other) override;
    void SetNull() override;
    void Sort(bool unique) override;
    std::size_t Hash() const override;

private:
    // The content type's own behaviour, including where an instance departs from the common
    // bodies (field_value_impl.h).
    friend struct FieldContent<T>;

    T content_;
};

#define OVRA_FIELD_VALUE_INSTANCE(T) extern template class FieldValue<T>;
OVRA_FIELD_VALUE_INSTANCE(void*)
OVRA_FIELD_VALUE_INSTANCE(bool)
OVRA_FIELD_VALUE_INSTANCE(long)
OVRA_FIELD_VALUE_INSTANCE(double)
OVRA_FIELD_VALUE_INSTANCE(Decimal)
OVRA_FIELD_VALUE_INSTANCE(std::wstring)
OVRA_FIELD_VALUE_INSTANCE(TriFlags)
OVRA_FIELD_VALUE_INSTANCE(FlagsMask)
OVRA_FIELD_VALUE_INSTANCE(EnumInfo)
OVRA_FIELD_VALUE_INSTANCE(Date)
OVRA_FIELD_VALUE_INSTANCE(Time)
OVRA_FIELD_VALUE_INSTANCE(DateTime)
OVRA_FIELD_VALUE_INSTANCE(LinkInfo)
OVRA_FIELD_VALUE_INSTANCE(boost::uuids::uuid)
OVRA_FIELD_VALUE_INSTANCE(XmlInfo)
OVRA_FIELD_VALUE_INSTANCE(ObjectId)
OVRA_FIELD_VALUE_INSTANCE(TimeInterval)
OVRA_FIELD_VALUE_INSTANCE(Binary)
OVRA_FIELD_VALUE_INSTANCE(BlobInfo)
OVRA_FIELD_VALUE_INSTANCE(AnyValue)
OVRA_FIELD_VALUE_INSTANCE(RpcFile)
OVRA_FIELD_VALUE_INSTANCE(std::vector<dbi::ColumnSortParameters>)
OVRA_FIELD_VALUE_INSTANCE(dbi::NavigationResult)
OVRA_FIELD_VALUE_INSTANCE(OptArray<long>)
OVRA_FIELD_VALUE_INSTANCE(OptArray<std::wstring>)
OVRA_FIELD_VALUE_INSTANCE(OptArray<bool>)
OVRA_FIELD_VALUE_INSTANCE(OptArray<Decimal>)
OVRA_FIELD_VALUE_INSTANCE(OptArray<boost::uuids::uuid>)
OVRA_FIELD_VALUE_INSTANCE(OptArray<Date>)
OVRA_FIELD_VALUE_INSTANCE(OptArray<Time>)
OVRA_FIELD_VALUE_INSTANCE(OptArray<DateTime>)
OVRA_FIELD_VALUE_INSTANCE(OptArray<double>)
OVRA_FIELD_VALUE_INSTANCE(OptArray<TimeInterval>)
OVRA_FIELD_VALUE_INSTANCE(std::shared_ptr<Record>)
OVRA_FIELD_VALUE_INSTANCE(std::shared_ptr<RecordSet>)
OVRA_FIELD_VALUE_INSTANCE(dbi::Navigation)
#undef OVRA_FIELD_VALUE_INSTANCE

template <class T>
const T& FieldData::CheckedValue() const {
    CheckHasValue();
    return static_cast<const FieldValue<T>&>(*this).Content();
}

}  // namespace ovra
