// detail::SetMoneyPrecision, the rounding of a held money value (type 9) or money array (41)
// to a new precision, shared by fields, field formats and records.
//
//   void ToFourDigits(ovra::FieldData& value, ovra::FieldType type) {   // field.Value(), .Type()
//       ovra::detail::SetMoneyPrecision(value, type, 4);   // 1.23 -> 1.2300
//   }
#pragma once

#include "base/fields/field_data.h"
#include "base/fields/field_type.h"

namespace ovra::detail {

// Rounds the content of a money value half away from zero, or every present element of a
// money array (precision -1 or below as SetArrayDecimalPrecision takes it), whatever the
// value's state; the value object must be of `type`. Other types are left alone.
void SetMoneyPrecision(FieldData& value, FieldType type, int precision);

}  // namespace ovra::detail
