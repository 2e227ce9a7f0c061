// The kind tests and value checks of field formats: which numbers a type holds without loss,
// whether a text parses into it, and which other types it accepts.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "base/fields/field_exceptions.h"
#include "base/records/fld_format.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

// Takes plain ints, so a list may mix enumerators with raw type numbers, as IsCompatibleWith does.
bool In(FieldType type, std::initializer_list<int> types) {
    for (int t : types)
        if (type == t) return true;
    return false;
}

// Both bounds are accepted, unlike in Inside.
bool Between(long value, long low, long high) { return value >= low && value <= high; }

// The limits of T widen to long before comparing, so nothing wraps: for signed char, -128 and 127
// pass and 128 fails.
template <class T>
bool Fits(long value) {
    return Between(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

// A floating-point value truncated toward zero; out of range and NaN give the minimum, which
// no check accepts.
long Truncated(double value) {
    // Must run before the cast, because converting NaN or a double outside the range of long is
    // undefined behaviour. The upper test uses >= because 2^63 is exactly representable as a
    // double but is one more than the largest long.
    if (std::isnan(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return std::numeric_limits<long>::min();
    return static_cast<long>(value);
}

// Strictly inside the integer range: both bounds excluded.
template <class T>
bool Inside(long t) {
    // For signed char, 126.9 arrives as 126 and passes, while 127.0 and -128.0 sit on a bound and
    // are refused.
    return t > std::numeric_limits<T>::min() && t < std::numeric_limits<T>::max();
}

// This is 2^24 - 1; up to this magnitude a float represents each integer exactly.
constexpr long kFloatExactInteger = 16777215;
// This is 2^53 - 2, inside the range where a double represents each integer exactly.
constexpr long kDoubleExactInteger = 9007199254740990;
constexpr double kFloatMax = 3.4028234663852886e+38;

// The integer and floating-point checks, by argument width: `bits` 8..64 for integers.
bool HoldsInteger(FieldType type, long value, int bits) {
    // These types take an integer of any width and sign, so `bits` and the value are not looked
    // at.
    if (In(type, {ftBOOL, ftMONEY, ftSTRING, ftLINK})) return true;
    switch (type) {
        case ftINT8:
            // An argument no wider than the type cannot overflow it, so the range test runs just
            // for wider ones; the cases below follow the same pattern.
            return bits == 8 || Fits<signed char>(value);
        case ftINT16:
            return bits <= 16 || Fits<short>(value);
        case ftINT32:
            return bits <= 32 || Fits<int>(value);
        case ftINT64:
            return true;
        case ftFLOAT:
            // A 16-bit value is at most 32768 in magnitude and so is exact in a float. A wider one
            // is tested: 16777215 passes, 16777216 does not.
            return bits <= 16 || Between(value, -kFloatExactInteger, kFloatExactInteger);
        case ftDOUBLE:
            return bits <= 32 || Between(value, -kDoubleExactInteger, kDoubleExactInteger);
        case ftENUM:
            // Tests sign and int range, not whether the dictionary has the index; a long of
            // 3000000000 is refused.
            return value >= 0 && (bits < 64 || Fits<int>(value));
        default:
            return false;
    }
}

bool HoldsReal(FieldType type, double value, bool is_float) {
    // Answered before truncation, so no range applies to these types.
    if (In(type, {ftBOOL, ftDOUBLE, ftMONEY, ftSTRING})) return true;
    const long t = Truncated(value);
    switch (type) {
        case ftINT8:
            return Inside<signed char>(t);
        case ftINT16:
            return Inside<short>(t);
        case ftINT32:
            return Inside<int>(t);
        case ftINT64:
        case ftLINK:
            return Inside<long>(t);
        case ftFLOAT:
            // A double is tested for range, not for lost digits: 0.1 passes, while 1e39, infinity
            // and NaN fail the comparisons.
            return is_float || (value >= -kFloatMax && value <= kFloatMax);
        case ftENUM:
            return value >= 0 && t < std::numeric_limits<int>::max();
        default:
            return false;
    }
}

}  // namespace

bool IFldFormat::IsSimpleType() const {
    return In(Type(),
              {ftBOOL, ftINT8, ftINT16, ftINT32, ftINT64, ftFLOAT, ftDOUBLE, ftSTRING, ftENUM});
}

bool IFldFormat::CanHold(signed char value) const {
    CheckInitialized();
    // The value widens to long without loss; the last argument keeps the original width for the
    // shortcuts in HoldsInteger.
    return HoldsInteger(Type(), value, 8);
}

bool IFldFormat::CanHold(short value) const {
    CheckInitialized();
    return HoldsInteger(Type(), value, 16);
}

bool IFldFormat::CanHold(int value) const {
    CheckInitialized();
    return HoldsInteger(Type(), value, 32);
}

bool IFldFormat::CanHold(long value) const {
    CheckInitialized();
    return HoldsInteger(Type(), value, 64);
}

bool IFldFormat::CanHold(float value) const {
    CheckInitialized();
    // Widening to double is exact; the flag lets an ftFLOAT format accept its own kind without a
    // range test.
    return HoldsReal(Type(), value, true);
}

bool IFldFormat::CanHold(double value) const {
    CheckInitialized();
    return HoldsReal(Type(), value, false);
}

bool IFldFormat::CanParse(const std::wstring& text) const {
    // Up to the first null character, as the C form sees it.
    return CanParse(text.c_str());
}

bool IFldFormat::CanParse(const wchar_t* text) const {
    // Kept outside the try block, so a format without data raises instead of answering false.
    CheckInitialized();
    try {
        // The text is tried on a temporary field, so the answer comes from the field's own
        // parsing; a failure to create that field also counts as false.
        std::unique_ptr<IField> field = CreateDefaultField(nullptr);
        field->From(text);
        return true;
    } catch (const Exception&) {
        // Exceptions of other kinds, such as std::bad_alloc, still reach the caller.
        return false;
    }
}

// Each use defines one member that checks initialisation, then looks the type up in the listed
// ones; HasDate becomes In(Type(), {ftDATE, ftDATE_TIME}).
#define OVRA_FORMAT_KIND(test, ...)       \
    bool IFldFormat::test() const {       \
        CheckInitialized();               \
        return In(Type(), {__VA_ARGS__}); \
    }

// The groups overlap: ftDATE_TIME satisfies both HasDate and HasTime, and ftTIME_INTERVAL
// satisfies HasTime but not IsDateOrTime. IsBinary and IsBlob both test ftBINARY, while ftBLOB is
// reported by IsFile.
OVRA_FORMAT_KIND(IsEnum, ftENUM)
OVRA_FORMAT_KIND(IsFlags, ftFLAGS)
OVRA_FORMAT_KIND(IsFlagsMask, ftFLAGS_MASK)
OVRA_FORMAT_KIND(HasDate, ftDATE, ftDATE_TIME)
OVRA_FORMAT_KIND(HasTime, ftTIME, ftDATE_TIME, ftTIME_INTERVAL)
OVRA_FORMAT_KIND(IsDateOrTime, ftDATE, ftTIME, ftDATE_TIME)
OVRA_FORMAT_KIND(IsTimeOrInterval, ftTIME, ftTIME_INTERVAL)
OVRA_FORMAT_KIND(IsMoney, ftMONEY)
OVRA_FORMAT_KIND(IsUuid, ftUUID)
OVRA_FORMAT_KIND(IsLink, ftLINK)
OVRA_FORMAT_KIND(IsBinary, ftBINARY)
OVRA_FORMAT_KIND(IsFile, ftBLOB)
OVRA_FORMAT_KIND(IsIdentifier, ftOBJECT_ID)
OVRA_FORMAT_KIND(IsRecord, ftRECORD)
OVRA_FORMAT_KIND(IsRecordSet, ftRECORD_SET)
OVRA_FORMAT_KIND(IsBlob, ftBINARY)
OVRA_FORMAT_KIND(IsBoolArray, ftBOOL_ARRAY)
OVRA_FORMAT_KIND(IsUuidArray, ftUUID_ARRAY)
OVRA_FORMAT_KIND(IsInt16Array, ftINT16_ARRAY)
OVRA_FORMAT_KIND(IsInt32Array, ftINT32_ARRAY)
OVRA_FORMAT_KIND(IsInt64Array, ftINT64_ARRAY)
OVRA_FORMAT_KIND(IsFloatArray, ftFLOAT_ARRAY)
OVRA_FORMAT_KIND(IsDoubleArray, ftDOUBLE_ARRAY)
OVRA_FORMAT_KIND(IsTextArray, ftSTRING_ARRAY)
OVRA_FORMAT_KIND(IsMoneyArray, ftMONEY_ARRAY)
OVRA_FORMAT_KIND(IsDateArray, ftDATE_ARRAY)
OVRA_FORMAT_KIND(IsTimeArray, ftTIME_ARRAY)
OVRA_FORMAT_KIND(IsDateTimeArray, ftDATE_TIME_ARRAY)
OVRA_FORMAT_KIND(IsTimeIntervalArray, ftTIME_INTERVAL_ARRAY)

#undef OVRA_FORMAT_KIND

bool IFldFormat::IsCompatibleWith(FieldType other) const {
    const FieldType type = Type();
    // Types without a case below, such as ftSTRING and ftUUID, accept nothing but themselves
    // through this line.
    if (type == other) return true;
    const bool number = In(other, {1, 2, 3, 4, 5, 6, 7, 8, 9, ftENUM, ftLINK});
    switch (type) {
        case ftBOOL:
        case ftINT8:
        case ftINT16:
        case ftINT32:
        case ftINT64:
        case ftFLOAT:
        case ftDOUBLE:
        case ftMONEY:
        case ftENUM:
        case ftLINK:
            // Compares kinds, not ranges: ftINT8 accepts ftLINK here, and whether a particular
            // value fits is for CanHold to tell.
            return number;
        case ftDATE:
        case ftTIME:
        case ftDATE_TIME:
        case ftTIME_INTERVAL:
            return In(other, {ftDATE, ftTIME, ftDATE_TIME, ftTIME_INTERVAL});
        case ftFLAGS:
            return In(other, {ftPOINTER, ftSTRING, ftBOOL_ARRAY});
        case ftBLOB:
            return In(other, {ftINT8, ftINT16, ftINT32, ftINT64});
        case ftRECORD:
            return In(other, {ftPOINTER, ftSTRING});
        case ftINT64_ARRAY:
            // Integer arrays accept narrower elements but not wider ones: ftINT64_ARRAY takes
            // ftINT32_ARRAY, and the reverse is refused.
            return In(other, {ftINT16_ARRAY, ftINT32_ARRAY});
        case ftINT32_ARRAY:
            return other == ftINT16_ARRAY;
        case ftBOOL_ARRAY:
            // Mirrors the ftFLAGS case, so these two types accept each other.
            return other == ftFLAGS;
        case ftOBJECT_ID:
            return number || other == ftSTRING;
        default:
            return false;
    }
}

}  // namespace ovra
