// The typed accessors of ovra::IField: As, Ref, To, FldGetter, Optional and From.
//
//   void Touch(ovra::IField& field) {
//       long id = field.To<long>();                       // converted from any number or text
//       boost::optional<long> parent = field.Optional<long>();   // empty for a null field
//       field.Ref<std::wstring>() += L"!";                // the stored text itself
//   }
//
// Reading checks, in order: the field holds a value (FieldReadNullException naming the
// field), its type (FieldTypeMismatchException), then the narrowing of the result (plain
// ovra::Exception "Выход за пределы допустимых значений!").
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/fields/checked_narrow.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/ifield.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"

namespace ovra {

// The field type that a value type demands; integers, reals and their arrays accept their
// whole family.
template <class T>
struct HeldFieldType;

#define OVRA_HELD_FIELD_TYPE(T, type)            \
    template <>                                  \
    struct HeldFieldType<T> {                    \
        static constexpr FieldType value = type; \
    };
OVRA_HELD_FIELD_TYPE(void*, ftPOINTER)
OVRA_HELD_FIELD_TYPE(bool, ftBOOL)
OVRA_HELD_FIELD_TYPE(signed char, ftINT64)
OVRA_HELD_FIELD_TYPE(short, ftINT64)
OVRA_HELD_FIELD_TYPE(int, ftINT64)
OVRA_HELD_FIELD_TYPE(long, ftINT64)
OVRA_HELD_FIELD_TYPE(double, ftDOUBLE)
OVRA_HELD_FIELD_TYPE(Decimal, ftMONEY)
OVRA_HELD_FIELD_TYPE(std::wstring, ftSTRING)
OVRA_HELD_FIELD_TYPE(TriFlags, ftFLAGS)
OVRA_HELD_FIELD_TYPE(FlagsMask, ftFLAGS_MASK)
OVRA_HELD_FIELD_TYPE(EnumInfo, ftENUM)
OVRA_HELD_FIELD_TYPE(Date, ftDATE)
OVRA_HELD_FIELD_TYPE(Time, ftTIME)
OVRA_HELD_FIELD_TYPE(DateTime, ftDATE_TIME)
OVRA_HELD_FIELD_TYPE(Binary, ftBINARY)
OVRA_HELD_FIELD_TYPE(BlobInfo, ftBLOB)
OVRA_HELD_FIELD_TYPE(LinkInfo, ftLINK)
OVRA_HELD_FIELD_TYPE(boost::uuids::uuid, ftUUID)
OVRA_HELD_FIELD_TYPE(XmlInfo, ftXML)
OVRA_HELD_FIELD_TYPE(OptArray<long>, ftINT64_ARRAY)
OVRA_HELD_FIELD_TYPE(OptArray<std::wstring>, ftSTRING_ARRAY)
OVRA_HELD_FIELD_TYPE(OptArray<bool>, ftBOOL_ARRAY)
OVRA_HELD_FIELD_TYPE(OptArray<Decimal>, ftMONEY_ARRAY)
OVRA_HELD_FIELD_TYPE(OptArray<boost::uuids::uuid>, ftUUID_ARRAY)
OVRA_HELD_FIELD_TYPE(OptArray<Date>, ftDATE_ARRAY)
OVRA_HELD_FIELD_TYPE(OptArray<Time>, ftTIME_ARRAY)
OVRA_HELD_FIELD_TYPE(OptArray<DateTime>, ftDATE_TIME_ARRAY)
OVRA_HELD_FIELD_TYPE(OptArray<double>, ftDOUBLE_ARRAY)
OVRA_HELD_FIELD_TYPE(ObjectId, ftOBJECT_ID)
OVRA_HELD_FIELD_TYPE(RpcFile, ftRPC_FILE)
OVRA_HELD_FIELD_TYPE(std::vector<dbi::ColumnSortParameters>, ftSORTING_LIST)
OVRA_HELD_FIELD_TYPE(AnyValue, ftANY_VALUE)
OVRA_HELD_FIELD_TYPE(dbi::NavigationResult, ftNAVIGATION_RESULT)
OVRA_HELD_FIELD_TYPE(TimeInterval, ftTIME_INTERVAL)
OVRA_HELD_FIELD_TYPE(OptArray<TimeInterval>, ftTIME_INTERVAL_ARRAY)
OVRA_HELD_FIELD_TYPE(std::shared_ptr<Record>, ftRECORD)
OVRA_HELD_FIELD_TYPE(std::shared_ptr<RecordSet>, ftRECORD_SET)
OVRA_HELD_FIELD_TYPE(dbi::Navigation, ftNAVIGATION)
#undef OVRA_HELD_FIELD_TYPE

template <class T>
void IField::From(const FieldValue<T>& source) {
    if (!source.HasValue()) return SetNull(false);
    if constexpr (std::is_same_v<T, std::wstring>) {
        Set(StringView(source.Content()));
    } else if constexpr (std::is_same_v<T, XmlInfo>) {
        Set(StringView(static_cast<const std::wstring&>(source.Content())));
    } else {
        Set(source.Content());
    }
}

template <class T>
FieldValue<T>& IField::As() {
    AssertType(HeldFieldType<T>::value);
    return static_cast<FieldValue<T>&>(Value());
}

template <class T>
const FieldValue<T>& IField::As() const {
    AssertType(HeldFieldType<T>::value);
    return static_cast<const FieldValue<T>&>(Value());
}

namespace detail {

// The record a record field points to. A present value may hold no record (after a narrow
// stream read): that reads as an empty field rather than through a null pointer.
template <class R>
R& PointedRecord(const std::shared_ptr<R>& pointer) {
    if (!pointer) ThrowError<FieldReadNullException>(L"Чтение значения из пустого поля!");
    return *pointer;
}

}  // namespace detail

template <class T>
T& IField::Ref() {
    AssertHasValue();
    if constexpr (std::is_same_v<T, Record> || std::is_same_v<T, RecordSet>) {
        return detail::PointedRecord(As<std::shared_ptr<T>>().Content());
    } else {
        return As<T>().Content();
    }
}

template <class T>
const T& IField::Ref() const {
    AssertHasValue();
    if constexpr (std::is_same_v<T, Record> || std::is_same_v<T, RecordSet>) {
        return detail::PointedRecord(As<std::shared_ptr<T>>().Content());
    } else {
        return As<T>().Content();
    }
}

// The plain getter: the stored value of the demanded type, copied.
template <class T>
struct IField::FldGetter {
    static T To(const IField& field) {
        field.AssertHasValue();
        return field.As<T>().Content();
    }
};

// Narrow integers from the stored 64-bit value.
template <class T>
requires(std::is_same_v<T, signed char> || std::is_same_v<T, short> ||
         std::is_same_v<T, int>) struct IField::FldGetter<T> {
    static T To(const IField& field) {
        field.AssertHasValue();
        return detail::CheckedNarrow<T>(field.As<long>().Content());
    }
};

template <>
struct IField::FldGetter<TriFlags> {
    static TriFlags To(const IField& field) {
        field.AssertHasValue();
        if (field.Type() == ftBOOL_ARRAY) return TriFlags(field.As<OptArray<bool>>().Content());
        return field.As<TriFlags>().Content();
    }
};

template <>
struct IField::FldGetter<OptArray<bool>> {
    static OptArray<bool> To(const IField& field) {
        field.AssertHasValue();
        if (field.Type() == ftFLAGS) return field.As<TriFlags>().Content().ToArray();
        return field.As<OptArray<bool>>().Content();
    }
};

template <>
struct IField::FldGetter<Decimal> {
    static Decimal To(const IField& field) {
        field.AssertHasValue();
        Decimal result(Decimal::DecimalPrecision(-1));
        switch (field.Type()) {
            case ftBOOL:
                result.From(field.As<bool>().Content() ? 1L : 0L, 0);
                return result;
            case ftINT8:
            case ftINT16:
            case ftINT32:
            case ftINT64:
                result.From(field.As<long>().Content(), 0);
                return result;
            case ftFLOAT:
            case ftDOUBLE:
                result.From(field.As<double>().Content());
                return result;
            case ftSTRING:
                result.From(field.As<std::wstring>().Content());
                return result;
            default:
                return field.As<Decimal>().Content();
        }
    }
};

template <>
struct IField::FldGetter<ObjectId> {
    static ObjectId To(const IField& field) {
        field.AssertHasValue();
        switch (field.Type()) {
            case ftINT8:
            case ftINT16:
            case ftINT32:
            case ftINT64:
                return ObjectId(field.As<long>().Content());
            case ftSTRING:
                return detail::DeStringifyChecked<ObjectId>(
                    StringView(field.As<std::wstring>().Content()));
            default:
                return field.As<ObjectId>().Content();
        }
    }
};

// Declared inline: the compiler then keeps the 64-bit integer read at its call sites.
template <class T>
inline T IField::To() const {
    if constexpr (std::is_same_v<T, long>) {
        // A present value of an integer type is read as it is stored, without a call; the
        // value object's current tag stands for the field's type, which it was built for
        // and which no format has left since. Everything else (no value object, null, not
        // set, other types, value objects older than a format's change) takes the checked
        // conversion with its errors.
        const FieldData* value = value_;
        if (value && value->HoldsCurrentLong() && value->HasValue()) [[likely]]
            return static_cast<const FieldValue<long>*>(value)->Content();
        return CheckedLong();
    } else if constexpr (std::is_same_v<T, short>) {
        AssertHasValue();
        const FieldType type = Type();
        if (type == ftINT16 || type == ftINT32 || type == ftINT64)
            return detail::CheckedNarrow<short>(As<long>().Content());
        return ToShort();
    } else if constexpr (std::is_same_v<T, int>) {
        AssertHasValue();
        const FieldType type = Type();
        if (type == ftINT32 || type == ftINT64)
            return detail::CheckedNarrow<int>(As<long>().Content());
        return ToInt();
    } else if constexpr (std::is_same_v<T, double>) {
        AssertHasValue();
        return ToDouble();
    } else if constexpr (std::is_same_v<T, float>) {
        // An ordinary conversion: a floating field may hold values beyond the float range,
        // NaN and infinities included, and reading them back must not fail (1e300 gives inf).
        return static_cast<float>(To<double>());
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        return ToString();
    } else if constexpr (std::is_same_v<T, OptArray<short>> || std::is_same_v<T, OptArray<int>>) {
        AssertHasValue();
        using Element = typename T::value_type::value_type;
        const OptArray<long>& stored = As<OptArray<long>>().Content();
        T result;
        result.reserve(stored.size());
        for (const auto& element : stored) {
            if (element) {
                result.emplace_back(detail::CheckedNarrow<Element>(*element));
            } else {
                result.emplace_back();
            }
        }
        return result;
    } else if constexpr (std::is_same_v<T, OptArray<long>>) {
        AssertHasValue();
        return Type() == ftINT64_ARRAY ? As<OptArray<long>>().Content() : ToLongArray();
    } else if constexpr (std::is_same_v<T, OptArray<float>>) {
        AssertHasValue();
        return ToFloatArray();
    } else if constexpr (std::is_same_v<T, OptArray<double>>) {
        AssertHasValue();
        return Type() == ftDOUBLE_ARRAY ? As<OptArray<double>>().Content() : ToDoubleArray();
    } else if constexpr (std::is_same_v<T, std::shared_ptr<Record>>) {
        // Handing out the pointer would let a copy change this field's record.
        detail::ThrowInternalError(L"Нельзя брать указатель на Record по значению!");
    } else if constexpr (std::is_same_v<T, Record>) {
        // A copy by the record copy rule; the stored pointer is kept alive meanwhile.
        const std::shared_ptr<T> pointer = As<std::shared_ptr<T>>().Value();
        return T(detail::PointedRecord(pointer), false, nullptr, true, nullptr);
    } else if constexpr (std::is_same_v<T, std::shared_ptr<RecordSet>>) {
        // Handing out the pointer would let a copy change this field's record set.
        detail::ThrowInternalError(L"Нельзя брать указатель на RecordSet по значению!");
    } else if constexpr (std::is_same_v<T, RecordSet>) {
        // A copy sharing the rows until one side writes; the stored pointer is kept alive
        // meanwhile.
        const std::shared_ptr<T> pointer = As<std::shared_ptr<T>>().Value();
        return T(detail::PointedRecord(pointer));
    } else if constexpr (std::is_same_v<T, std::pair<Encoding::Type, std::string>>) {
        const std::wstring text = ToString();
        return {Encoding::UTF8,
                EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy())};
    } else {
        return FldGetter<T>::To(*this);
    }
}

template <class T>
boost::optional<T> IField::Optional() const {
    if (IsNull()) return boost::none;
    if constexpr (std::is_same_v<T, long>) {
        AssertHasValue();
        switch (Type()) {
            case ftOBJECT_ID:
                return As<ObjectId>().Content().Number();
            case ftINT64:
                return As<long>().Content();
            default:
                return ToLong();
        }
    } else {
        return To<T>();
    }
}

inline void IField::From(unsigned long value) { Set(detail::CheckedNarrow<long>(value)); }

inline boost::optional<long> IField::ParentId() const { return Optional<long>(); }

namespace detail {

// How values of T are appended to an array field: the stored element, the family's
// representative type and the conversion of one value.
template <class T>
struct ArrayAppend;

template <class T, class Stored, FieldType kFamily>
struct ArrayAppendAs {
    using Element = Stored;
    static constexpr FieldType family = kFamily;
    static Stored Convert(const T& value) { return Stored(value); }
};

template <>
struct ArrayAppend<short> : ArrayAppendAs<short, long, ftINT64_ARRAY> {};
template <>
struct ArrayAppend<int> : ArrayAppendAs<int, long, ftINT64_ARRAY> {};
template <>
struct ArrayAppend<long> : ArrayAppendAs<long, long, ftINT64_ARRAY> {};
template <>
struct ArrayAppend<std::wstring> : ArrayAppendAs<std::wstring, std::wstring, ftSTRING_ARRAY> {};
template <>
struct ArrayAppend<StringView> : ArrayAppendAs<StringView, std::wstring, ftSTRING_ARRAY> {
    static std::wstring Convert(const StringView& value) {
        return std::wstring(value.data(), value.size());
    }
};
template <>
struct ArrayAppend<boost::uuids::uuid>
    : ArrayAppendAs<boost::uuids::uuid, boost::uuids::uuid, ftUUID_ARRAY> {};
template <>
struct ArrayAppend<Decimal> : ArrayAppendAs<Decimal, Decimal, ftMONEY_ARRAY> {};
template <>
struct ArrayAppend<float> : ArrayAppendAs<float, double, ftDOUBLE_ARRAY> {};
template <>
struct ArrayAppend<double> : ArrayAppendAs<double, double, ftDOUBLE_ARRAY> {};
template <>
struct ArrayAppend<Date> : ArrayAppendAs<Date, Date, ftDATE_ARRAY> {};
template <>
struct ArrayAppend<Time> : ArrayAppendAs<Time, Time, ftTIME_ARRAY> {};
template <>
struct ArrayAppend<DateTime> : ArrayAppendAs<DateTime, DateTime, ftDATE_TIME_ARRAY> {};
template <>
struct ArrayAppend<TimeInterval>
    : ArrayAppendAs<TimeInterval, TimeInterval, ftTIME_INTERVAL_ARRAY> {};
template <>
struct ArrayAppend<bool> : ArrayAppendAs<bool, bool, ftBOOL_ARRAY> {};

// An optional value appends a null element when empty.
template <class T>
struct OptionalAppend {
    using Base = ArrayAppend<T>;
    using Element = typename Base::Element;
    static constexpr FieldType family = Base::family;
    template <class Optional>
    static boost::optional<Element> Convert(const Optional& value) {
        if (!value) return boost::none;
        return Base::Convert(*value);
    }
};

template <class T>
struct ArrayAppend<boost::optional<T>> : OptionalAppend<T> {};
template <class T>
struct ArrayAppend<std::optional<T>> : OptionalAppend<T> {};

}  // namespace detail

template <class T>
void IField::AppendByEnumerator(IEnumerator<T>& values, std::optional<unsigned long> count) {
    using Append = detail::ArrayAppend<T>;
    using Element = typename Append::Element;
    if (IsNull()) {
        OptArray<Element> array;
        if (count) array.reserve(*count);
        while (values.MoveNext()) array.emplace_back(Append::Convert(values.GetCurrent()));
        Set(std::move(array));
        return;
    }
    AssertHasValue();
    OptArray<Element>& array = As<OptArray<Element>>().Content();
    if (count) array.reserve(array.size() + *count);
    while (values.MoveNext()) array.emplace_back(Append::Convert(values.GetCurrent()));
}

#define OVRA_FIELD_VIEW_GETTER(T, getter)      \
    template <>                                \
    inline T IFieldView::GetValue<T>() const { \
        return getter();                       \
    }
OVRA_FIELD_VIEW_GETTER(bool, GetBool)
OVRA_FIELD_VIEW_GETTER(signed char, GetSignedChar)
OVRA_FIELD_VIEW_GETTER(short, GetShort)
OVRA_FIELD_VIEW_GETTER(int, GetInt)
OVRA_FIELD_VIEW_GETTER(long, GetLong)
OVRA_FIELD_VIEW_GETTER(float, GetFloat)
OVRA_FIELD_VIEW_GETTER(double, GetDouble)
OVRA_FIELD_VIEW_GETTER(std::wstring, GetString)
OVRA_FIELD_VIEW_GETTER(AnyValue, GetAnyValue)
OVRA_FIELD_VIEW_GETTER(Decimal, GetDecimal)
OVRA_FIELD_VIEW_GETTER(Date, GetDate)
OVRA_FIELD_VIEW_GETTER(Time, GetTime)
OVRA_FIELD_VIEW_GETTER(DateTime, GetDateTime)
OVRA_FIELD_VIEW_GETTER(TimeInterval, GetTimeInterval)
OVRA_FIELD_VIEW_GETTER(boost::uuids::uuid, GetUuid)
OVRA_FIELD_VIEW_GETTER(Binary, GetBinary)
OVRA_FIELD_VIEW_GETTER(OptArray<bool>, GetBoolArray)
OVRA_FIELD_VIEW_GETTER(OptArray<short>, GetShortArray)
OVRA_FIELD_VIEW_GETTER(OptArray<int>, GetIntArray)
OVRA_FIELD_VIEW_GETTER(OptArray<long>, GetLongArray)
OVRA_FIELD_VIEW_GETTER(OptArray<float>, GetFloatArray)
OVRA_FIELD_VIEW_GETTER(OptArray<double>, GetDoubleArray)
OVRA_FIELD_VIEW_GETTER(OptArray<std::wstring>, GetStringArray)
OVRA_FIELD_VIEW_GETTER(OptArray<Date>, GetDateArray)
OVRA_FIELD_VIEW_GETTER(OptArray<Time>, GetTimeArray)
OVRA_FIELD_VIEW_GETTER(OptArray<DateTime>, GetDateTimeArray)
OVRA_FIELD_VIEW_GETTER(OptArray<TimeInterval>, GetTimeIntervalArray)
OVRA_FIELD_VIEW_GETTER(OptArray<boost::uuids::uuid>, GetUuidArray)
OVRA_FIELD_VIEW_GETTER(OptArray<Decimal>, GetDecimalArray)
using FieldBytes = std::pair<Encoding::Type, std::string>;
OVRA_FIELD_VIEW_GETTER(FieldBytes, GetBytes)
#undef OVRA_FIELD_VIEW_GETTER

// The field's value as text; the same as IField::ToString.
inline std::wstring ToString(const IField& field) { return field.ToString(); }

}  // namespace ovra
