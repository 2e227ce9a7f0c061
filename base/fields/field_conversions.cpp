// The value of a field converted to numbers, number arrays and text.
#include <type_traits>

#include "base/fields/checked_narrow.h"
#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/field_value.h"
#include "base/records/fld_format.h"
#include "base/text/destringify.h"
#include "base/text/stringify.h"

namespace ovra {
namespace {

// The content of a value object known to be of type T; FieldReadNullException without a
// value.
template <class T>
const T& ReadContent(const FieldData& value) {
    // The presence check has to come first: a null value object may still hold an old content,
    // which must not be handed out.
    if (!value.HasValue())
        detail::ThrowError<FieldReadNullException>(L"Чтение значения из пустого поля!");
    // The cast is not checked at run time. Callers choose T from the field type, so each case
    // label must name the type its value object really holds.
    return static_cast<const FieldValue<T>&>(value).Content();
}

// A 64-bit integer narrowed to the target: short and int checked, double exact.
template <class Target>
Target FromInteger(long value) {
    // A long needs no check. The other targets may throw: 32768 does not fit a short, and
    // 9007199254740991 is refused for double because it lies past the exact range CheckedNarrow
    // accepts.
    if constexpr (std::is_same_v<Target, long>) {
        return value;
    } else {
        return detail::CheckedNarrow<Target>(value);
    }
}

// A double as the target: truncated after the real range check, or as it is.
template <class Target>
Target FromReal(double value) {
    if constexpr (std::is_same_v<Target, double>) {
        return value;
    } else {
        // The range is tested on the untruncated value and its ends are excluded: 32766.9 becomes
        // the short 32766, while 32767.0 is refused although a short could hold it.
        return detail::CheckedNarrow<Target>(value);
    }
}

// Text parsed as the target; every failure, the range failure included, is a
// DeStringifyError.
template <class Target>
Target FromText(const std::wstring& text) {
    const StringView view(text);
    // Both branches report a number out of range as a parsing error. Text "70000" read as short
    // therefore fails with another exception type than a stored integer 70000, which fails in
    // CheckedNarrow.
    if constexpr (std::is_same_v<Target, short> || std::is_same_v<Target, int>) {
        return detail::DeStringifyImpl<Target>(view);
    } else {
        return detail::DeStringifyChecked<Target>(view);
    }
}

// The stored number is an int, which int, long and double hold exactly, so short is the one target
// that needs a range check.
template <class Target>
Target FromEnum(int value) {
    if constexpr (std::is_same_v<Target, short>) {
        return detail::CheckedNarrow<short>(value);
    } else {
        return static_cast<Target>(value);
    }
}

// A null element stays null and is not an error. A present one is narrowed under the same limits
// as a single integer.
template <class Element>
boost::optional<Element> ElementFrom(const boost::optional<long>& element) {
    if (!element) return boost::none;
    if constexpr (std::is_same_v<Element, long>) {
        return *element;
    } else {
        return detail::CheckedNarrow<Element>(*element);
    }
}

// Reals follow the rules of a single real: 2.9 becomes the integer 2, and a NaN is refused for
// every target except double, which takes the element unchanged.
template <class Element>
boost::optional<Element> ElementFrom(const boost::optional<double>& element) {
    if (!element) return boost::none;
    if constexpr (std::is_same_v<Element, double>) {
        return *element;
    } else {
        return detail::CheckedNarrow<Element>(*element);
    }
}

// Length and positions are kept, nulls included. One element out of range throws and so fails the
// whole array; no partial result is returned.
template <class Element, class Source>
OptArray<Element> ConvertElements(const OptArray<Source>& source) {
    OptArray<Element> result;
    result.reserve(source.size());
    for (const auto& element : source) result.push_back(ElementFrom<Element>(element));
    return result;
}

}  // namespace

// The field type selects both the content type to read and the conversion rule. A field without a
// value object fails in Checked, before the type is looked at. The target name serves the error
// message only.
template <class Target>
Target Field::ConvertNumber(const wchar_t* target_name) const {
    const FieldData& value = Checked();
    switch (Type()) {
        case ftINT8:
        case ftINT16:
        case ftINT32:
        case ftINT64:
            // Integer fields of every width store a long, so the width of the source plays no part
            // and only the target limits the value.
            return FromInteger<Target>(ReadContent<long>(value));
        case ftFLOAT:
        case ftDOUBLE:
            return FromReal<Target>(ReadContent<double>(value));
        case ftSTRING:
            return FromText<Target>(ReadContent<std::wstring>(value));
        case ftOBJECT_ID: {
            const ObjectId& id = ReadContent<ObjectId>(value);
            // An object id can be present and still lack its number, as in "null,Документ". That
            // passes the null check above and needs its own error.
            if (!id.Number())
                detail::ThrowError<FieldUndefinedException>(
                    L"Ошибка! Попытка обратиться к неинициализированному атрибуту Key ключевого "
                    L"поля \"%1%\"",
                    Name());
            return FromInteger<Target>(*id.Number());
        }
        case ftENUM:
            return FromEnum<Target>(ReadContent<EnumInfo>(value));
        case ftBOOL:
            return ReadContent<bool>(value) ? Target(1) : Target(0);
        case ftMONEY: {
            const Decimal& money = ReadContent<Decimal>(value);
            // Double takes the amount directly. Integer targets go through ToInteger, which
            // rounds, so 12.75 gives 13 where a real field would be truncated to 12; the range
            // check then sees the rounded number.
            if constexpr (std::is_same_v<Target, double>) {
                return money.ToDouble();
            } else {
                return FromInteger<Target>(money.ToInteger());
            }
        }
        case ftLINK:
            return FromInteger<Target>(ReadContent<LinkInfo>(value));
        // The type is refused before the value is read, so a null field of such a type reports the
        // cast and not the missing value.
        default:
            detail::ThrowError<InvalidCastFieldException>(
                L"Нельзя привести значение поля \"%1%\" с типом %2% к типу %3%", Name(),
                FieldTypeName(Type()), target_name);
    }
}

// Works like ConvertNumber for arrays. A single number is not turned into an array of one element,
// and text arrays are not parsed; both end in the cast error.
template <class Element>
OptArray<Element> Field::ConvertArray(const wchar_t* target_name) const {
    const FieldData& value = Checked();
    switch (Type()) {
        case ftINT64_ARRAY:
        case ftINT16_ARRAY:
        case ftINT32_ARRAY:
            return ConvertElements<Element>(ReadContent<OptArray<long>>(value));
        case ftFLOAT_ARRAY:
        case ftDOUBLE_ARRAY:
            return ConvertElements<Element>(ReadContent<OptArray<double>>(value));
        default:
            detail::ThrowError<InvalidCastFieldException>(
                L"Нельзя привести значение поля \"%1%\" с типом %2% к типу %3%", Name(),
                FieldTypeName(Type()), target_name);
    }
}

short Field::ToShort() const { return ConvertNumber<short>(L"число целое 16 бит"); }
int Field::ToInt() const { return ConvertNumber<int>(L"число целое 32 бит"); }
long Field::ToLong() const { return ConvertNumber<long>(L"число целое 64 бит"); }

// The assertion comes first so that a null is reported with the field's name; ToLong alone would
// raise the shorter message of ReadContent.
long IField::CheckedLong() const {
    AssertHasValue();
    return ToLong();
}
double Field::ToDouble() const {
    return ConvertNumber<double>(L"число вещественное двойной точности");
}

OptArray<short> Field::ToShortArray() const {
    return ConvertArray<short>(L"Массив чисел целых 16 бит");
}
OptArray<int> Field::ToIntArray() const { return ConvertArray<int>(L"Массив чисел целых 32 бит"); }
OptArray<long> Field::ToLongArray() const {
    return ConvertArray<long>(L"Массив чисел целых 64 бит");
}
OptArray<float> Field::ToFloatArray() const {
    return ConvertArray<float>(L"Массив вещественных чисел");
}
OptArray<double> Field::ToDoubleArray() const {
    return ConvertArray<double>(L"Массив вещественных чисел двойной точности");
}

// Unlike the numeric conversions this does not throw for a missing value but returns the text
// "null". Flags and enumerations are handled here because their text differs from what the value
// object itself would give.
std::wstring Field::ToString() const {
    const FieldData& value = Checked();
    switch (Type()) {
        case ftFLAGS:
            if (!value.HasValue()) return L"null";
            // The dictionary belongs to the format, not to the value, so the names of the flags
            // must be passed in.
            return static_cast<const FieldValue<TriFlags>&>(value).Content().ToString(
                Format().Dictionary());
        case ftENUM:
            // The number, not its dictionary name.
            if (!value.HasValue()) return L"null";
            return ToWString(
                static_cast<int>(static_cast<const FieldValue<EnumInfo>&>(value).Content()));
        default:
            return value.ToString();
    }
}

}  // namespace ovra
