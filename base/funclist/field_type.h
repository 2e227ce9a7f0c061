// ovra::FieldType as the native-call parameters see it: the 32-bit code of a value's field
// type. The enumeration's names and its other services belong to the fields subsystem; the
// parameters only pass codes around, so this declaration is all they need.
//
//   ovra::FieldType t = ovra::FieldTypeCode(5);   // 32-bit integer
#pragma once

#include <cstdint>

namespace ovra {

// Codes used here: 0 none, 3 8-bit, 4 16-bit, 5 32-bit, 6 64-bit integer, 7 floating-point
// number, 8 double precision.
enum class FieldType : int32_t;

constexpr FieldType FieldTypeCode(int32_t code) { return static_cast<FieldType>(code); }

}  // namespace ovra
