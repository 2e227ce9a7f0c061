// Readers of one item of an array-typed field value, and of the parts of a hierarchy value.
// Each element reader appends exactly one element (absent for a null item) or throws:
//
//   void ReadNumbers(const ovra::IObjectReader& reader, ovra::OptArray<long>& numbers) {
//       reader.IterateAll(
//           [&](boost::optional<ovra::StringView> name, const ovra::IObjectReader& item) {
//               ovra::detail::ReadScalarArrayElement(numbers, name, item);
//           });
//   }
//
// An item that is an object or an array throws RPCObjectParseException "Ошибка при разборе
// массива скалярных значений" (logged); conversion failures pass unchanged. Elements appended
// before a failure stay.
#pragma once

#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <string>
#include <vector>

#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/time.h"
#include "base/datetime/time_interval.h"
#include "base/serialization/hierarchy_value.h"
#include "base/serialization/object_reader.h"
#include "base/text/opt_array.h"
#include "base/values/decimal.h"

namespace ovra {

class IFldFormat;

namespace detail {

// Integers keep their low 16 or 32 bits for short and int; floats are the nearest float.
void ReadScalarArrayElement(OptArray<bool>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<short>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<int>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<long>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<float>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<double>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<std::wstring>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<Date>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<Time>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<DateTime>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<TimeInterval>& target, const IObjectReader& item);
void ReadScalarArrayElement(OptArray<boost::uuids::uuid>& target, const IObjectReader& item);
// The text at full precision, then rounded half away from zero to the format's precision
// when a format is given.
void ReadScalarArrayElement(OptArray<Decimal>& target, const IObjectReader& item,
                            const IFldFormat* format);

// The forms of the iteration callbacks; the item's name is ignored.
template <class Array>
void ReadScalarArrayElement(Array& target, const boost::optional<StringView>&,
                            const IObjectReader& item) {
    ReadScalarArrayElement(target, item);
}

// A scalar as text; a null as the text "null".
void ReadTextArrayElementOrNull(std::vector<std::wstring>& target, const IObjectReader& item);

// The parts of a hierarchy value. Items of the wrong kind throw RPCObjectParseException
// "Ошибка при разборе данных иерархии" (logged).
void ReadHierarchyNodeFlag(HierarchyValue& value, const IObjectReader& item);
void ReadHierarchyHasChildrenFlag(HierarchyValue& value, const IObjectReader& item);
// Protocol 1: the bare number; protocol 2: [number, text]. Any other protocol throws
// RPCObjectParseException "Тип 'Иерархия' поддерживается только на версии протокола <= 2 ".
void ReadHierarchyId(HierarchyValue& value, const IObjectReader& item);

}  // namespace detail
}  // namespace ovra
