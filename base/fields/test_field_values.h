// Values the field tests build again and again: a field holding a value read from text, the
// state word of a null value, and the message of an out-of-range conversion.
#pragma once

#include <cstdint>
#include <string>

#include "base/fields/field.h"
#include "base/fields/field_data.h"

namespace ovra::fields_test {

// A field of `type` holding the value `text` reads as (a null field without text).
inline Field Holding(FieldType type, const wchar_t* text, bool not_nullable = false) {
    Field field(type, not_nullable);
    if (text) field.Value().FromString(StringView(text));
    return field;
}

inline const uint32_t kNullState = field_state::Make(field_state::kNull, false, false);

// A conversion out of the target's range, as the "plain:" conversions report it.
inline const std::wstring kPlainRangeError = L"plain: Выход за пределы допустимых значений!";

}  // namespace ovra::fields_test
