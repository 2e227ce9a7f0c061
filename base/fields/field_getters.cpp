// The thirty getters through which a field is read as a view: each what To gives.
#include "base/fields/field.h"

namespace ovra {

// The type is spelled out in these getters because a template cannot deduce it from the return
// type.
bool Field::GetBool() const { return To<bool>(); }
// The one getter here that calls the converter directly instead of going through To.
signed char Field::GetSignedChar() const { return FldGetter<signed char>::To(*this); }
short Field::GetShort() const { return To<short>(); }
int Field::GetInt() const { return To<int>(); }
// The integer types 3-6 all keep a FieldValue<long>, so this asks for the stored width; GetShort
// and GetInt ask for a narrower one.
long Field::GetLong() const { return To<long>(); }
float Field::GetFloat() const { return To<float>(); }
double Field::GetDouble() const { return To<double>(); }
std::wstring Field::GetString() const { return To<std::wstring>(); }
AnyValue Field::GetAnyValue() const { return To<AnyValue>(); }
Decimal Field::GetDecimal() const { return To<Decimal>(); }
Date Field::GetDate() const { return To<Date>(); }
Time Field::GetTime() const { return To<Time>(); }
DateTime Field::GetDateTime() const { return To<DateTime>(); }
TimeInterval Field::GetTimeInterval() const { return To<TimeInterval>(); }
boost::uuids::uuid Field::GetUuid() const { return To<boost::uuids::uuid>(); }
Binary Field::GetBinary() const { return To<Binary>(); }
// The array getters answer arrays whose elements may be absent: an array of 3, none, 1, 3 reads as
// the text "3,null,1,3". The scalar types signed char, AnyValue and Binary have no array
// counterpart here.
OptArray<bool> Field::GetBoolArray() const { return To<OptArray<bool>>(); }
OptArray<short> Field::GetShortArray() const { return To<OptArray<short>>(); }
OptArray<int> Field::GetIntArray() const { return To<OptArray<int>>(); }
OptArray<long> Field::GetLongArray() const { return To<OptArray<long>>(); }
OptArray<float> Field::GetFloatArray() const { return To<OptArray<float>>(); }
OptArray<double> Field::GetDoubleArray() const { return To<OptArray<double>>(); }
OptArray<std::wstring> Field::GetStringArray() const { return To<OptArray<std::wstring>>(); }
OptArray<Date> Field::GetDateArray() const { return To<OptArray<Date>>(); }
OptArray<Time> Field::GetTimeArray() const { return To<OptArray<Time>>(); }
OptArray<DateTime> Field::GetDateTimeArray() const { return To<OptArray<DateTime>>(); }
OptArray<TimeInterval> Field::GetTimeIntervalArray() const { return To<OptArray<TimeInterval>>(); }
OptArray<boost::uuids::uuid> Field::GetUuidArray() const {
    return To<OptArray<boost::uuids::uuid>>();
}
OptArray<Decimal> Field::GetDecimalArray() const { return To<OptArray<Decimal>>(); }
// The encoding travels with the bytes, since a std::string alone does not tell how its bytes are
// to be read.
std::pair<Encoding::Type, std::string> Field::GetBytes() const {
    return To<std::pair<Encoding::Type, std::string>>();
}

}  // namespace ovra
