// ovra::FieldType, the type numbers of fields (0 to 59; the numbers are stored and exchanged
// as they are), their display names and the families of related types.
//
//   ovra::FieldTypeName(ovra::ftINT16);                 // L"число целое 16 бит"
//   ovra::IsSameFieldFamily(ovra::ftINT8, ovra::ftINT64);  // true
//
// Several numbers have no value object (2, 10, 22, 24-33, 49, 50, 54, 55); fields refuse
// them (field_value_builders.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/process/program_exit_step.h"

namespace ovra {

enum FieldType : int32_t {
    ftPOINTER = 0,
    ftBOOL = 1,
    ftINT8 = 3,
    ftINT16 = 4,
    ftINT32 = 5,
    ftINT64 = 6,
    ftFLOAT = 7,
    ftDOUBLE = 8,
    ftMONEY = 9,
    ftSTRING = 11,
    ftFLAGS = 12,
    ftFLAGS_MASK = 13,
    ftENUM = 14,
    ftDATE = 15,
    ftTIME = 16,
    ftDATE_TIME = 17,
    ftBINARY = 18,
    ftBLOB = 19,
    ftRECORD = 20,
    ftRECORD_SET = 21,
    ftHIERARCHY = 22,
    ftLINK = 23,
    ftUUID = 34,
    ftXML = 35,
    ftINT64_ARRAY = 36,
    ftSTRING_ARRAY = 37,
    ftINT16_ARRAY = 38,
    ftINT32_ARRAY = 39,
    ftBOOL_ARRAY = 40,
    ftMONEY_ARRAY = 41,
    ftUUID_ARRAY = 42,
    ftDATE_ARRAY = 43,
    ftTIME_ARRAY = 44,
    ftDATE_TIME_ARRAY = 45,
    ftFLOAT_ARRAY = 46,
    ftDOUBLE_ARRAY = 47,
    ftOBJECT_ID = 48,
    ftRPC_FILE = 51,
    ftSORTING_LIST = 52,
    ftNAVIGATION = 53,
    ftANY_VALUE = 56,
    ftTIME_INTERVAL = 57,
    ftTIME_INTERVAL_ARRAY = 58,
    ftNAVIGATION_RESULT = 59,
};

// The first number that is not a field type.
inline constexpr int32_t kFieldTypeCount = 60;

// The lower-case display name of types 1 to 58 ("число целое 16 бит"), "?" for any other
// number. Used in messages only.
const wchar_t* FieldTypeName(FieldType type);

// True when the types are equal or both lie in one family: the integers 3-6, the reals 7-8,
// the integer arrays 36, 38, 39 or the real arrays 46-47.
bool IsSameFieldFamily(FieldType a, FieldType b);

// Whether the value object of the type holds a 64-bit integer: the integers 3-6.
constexpr bool HoldsLongValue(FieldType type) { return type >= ftINT8 && type <= ftINT64; }

// Whether a value of type `a` may stand for one of type `b` (offered to other programs; not
// symmetric, and false for equal types).
bool IsCompatible(FieldType a, FieldType b);

}  // namespace ovra
