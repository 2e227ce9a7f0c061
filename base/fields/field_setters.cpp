// The typed setters of fields: each value converted to the field's type where the type
// takes it.
#include <cstring>
#include <typeinfo>

#include "base/datetime/date_time_stringify.h"
#include "base/fields/checked_narrow.h"
#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/records/fld_format.h"
#include "base/text/error_log.h"
#include "base/text/stringify.h"
#include "base/values/decimal_text.h"
#include "base/values/uuid.h"

namespace ovra {
namespace {

// Each char becomes one wchar_t without any decoding, which is right for ASCII text only. The
// setters pass typeid names here by way of RefuseValue.
std::wstring AsciiName(const char* name) { return std::wstring(name, name + std::strlen(name)); }

// The parser is chosen at compile time. UUIDs and the three date and time types have text parsers
// of their own, run under WithDeStringifyErrors so that their failures come out in the same form
// as those of DeStringifyChecked, which takes the remaining element types.
template <class Element>
Element ParseElement(const StringView& text) {
    if constexpr (std::is_same_v<Element, boost::uuids::uuid>) {
        return detail::WithDeStringifyErrors([&] { return UUIDFromString(text); });
    } else if constexpr (std::is_same_v<Element, Date> || std::is_same_v<Element, Time> ||
                         std::is_same_v<Element, DateTime>) {
        return detail::WithDeStringifyErrors([&] { return Element::FromString(text); });
    } else {
        return detail::DeStringifyChecked<Element>(text);
    }
}

// The date-time of a date: the special day numbers become the special date-times.
DateTime DateTimeOfDate(const Date& date) {
    // The cast to int32_t gives a signed number to match against the labels -2 and -1. The three
    // special numbers must be caught before the default case, where the multiplication would turn
    // them into ordinary tick counts.
    switch (static_cast<int32_t>(date.DayNumber())) {
        case -2:
            return DateTime::NotADateTime();
        case -1:
            return DateTime::PosInfinity();
        case 0:
            return DateTime::NegInfinity();
        default:
            // A day counts as 86400000000 ticks, so day 2 becomes 172800000000. The product needs
            // 64 bits from day 1 on.
            return DateTime::FromTicks(static_cast<int64_t>(date.DayNumber()) * 86400000000LL);
    }
}

// Each present text parsed as an element; the first failure is a DeStringifyError.
template <class Element>
OptArray<Element> ParsedElements(const OptArray<std::wstring>& texts) {
    // The result is built apart from the field and handed back whole, so a text that fails to
    // parse throws before the caller reaches its Store.
    OptArray<Element> result;
    result.reserve(texts.size());
    for (const auto& text : texts) {
        if (text) {
            result.emplace_back(ParseElement<Element>(StringView(*text)));
        } else {
            // An absent text gives an absent element at the same index, which keeps the size and
            // order of the source.
            result.emplace_back();
        }
    }
    return result;
}

// Converts the elements without a range check, so it suits only conversions that cannot lose a
// value, such as short or int to long and float to double. Absent elements stay absent.
template <class Element, class Source>
OptArray<Element> Widened(const OptArray<Source>& source) {
    OptArray<Element> result;
    result.reserve(source.size());
    for (const auto& element : source) {
        if (element) {
            result.emplace_back(static_cast<Element>(*element));
        } else {
            result.emplace_back();
        }
    }
    return result;
}

}  // namespace

// Both exceptions carry the same message, built from the value's text, its type name, the field's
// name and the field's type. The cast flag picks the class: the date, time and interval setters
// pass true, the bool, integer and real setters pass false.
void Field::RefuseValue(const std::wstring& text, const char* type_name, bool cast) const {
    const wchar_t* pattern =
        L"Невозможно проинициализировать значением %1% типа %2% поле \"%3%\" с типом данных %4%";
    if (cast)
        detail::ThrowError<InvalidCastFieldException>(pattern, text, AsciiName(type_name), Name(),
                                                      FieldTypeName(Type()));
    detail::ThrowError<InvalidFieldTypeException>(pattern, text, AsciiName(type_name), Name(),
                                                  FieldTypeName(Type()));
}

// Money takes the precision of its format; a field without a format keeps the value's own.
void Field::ApplyFormatPrecision() {
    // Works on the value already in the field, so a setter must store its Decimal first. The
    // static_cast below does not check the type and relies on value_ being a money holder.
    const IFldFormat* format = FormatPointer();
    if (!format) return;
    FieldValue<Decimal>& money = static_cast<FieldValue<Decimal>&>(*value_);
    if (!money.HasValue())
        detail::ThrowError<FieldReadNullException>(L"Чтение значения из пустого поля!");
    // Changes the stored amount in place, with halves rounded away from zero: at precision 2,
    // 1.005 becomes 1.01 and -1.005 becomes -1.01.
    money.Content().SetPrecision(format->Precision(), drHALF_AWAY_FROM_ZERO);
}

// A number missing from the format's dictionary is only logged as a warning and is stored all the
// same. Without a format, or with one that is not initialized, there is nothing to compare with
// and the number is stored silently.
void Field::SetEnumValue(int value) {
    const IFldFormat* format = FormatPointer();
    if (format && format->IsInitialized() && !format->Dictionary().KeyExists(value))
        WarningMsg(L"Обнаружена запись в поле \"" + Name() + L"\" типа Enum значения \"" +
                   ToWString(value) + L"\", не входящего в формат");
    Holder<EnumInfo>(ftENUM).Store(EnumInfo(value));
}

void Field::Set(bool value) {
    // Checked() runs before Type() is read, here and in the other setters that branch on the type.
    Checked();
    switch (Type()) {
        case ftBOOL:
            return Holder<bool>(ftBOOL).Store(value);
        case ftINT8:
        case ftINT16:
        case ftINT32:
        case ftINT64:
            // The four integer field types share one holder of long, which is requested as ftINT64
            // whatever the field's own width.
            return Holder<long>(ftINT64).Store(value ? 1L : 0L);
        case ftSTRING:
            return Holder<std::wstring>(ftSTRING).Store(value ? L"true" : L"false");
        case ftENUM:
            return SetEnumValue(value ? 1 : 0);
        case ftLINK:
            return Holder<LinkInfo>(ftLINK).Store(LinkInfo(value ? 1L : 0L));
        case ftOBJECT_ID:
            return Holder<ObjectId>(ftOBJECT_ID).Store(ObjectId(value ? 1L : 0L));
        case ftANY_VALUE:
            return Holder<AnyValue>(ftANY_VALUE).Store(AnyValue(value));
        // Real and money fields have no case of their own, so a bool is refused there, although an
        // integer is accepted.
        default:
            RefuseValue(ToWString(value), typeid(bool).name(), false);
    }
}

// Common path of the four integer setters, which all arrive here as long. The type_name argument
// serves the refusal message, and is_long tells whether the caller's value was a long and so may
// not fit a narrower target.
void Field::SetInteger(long value, const char* type_name, bool is_long) {
    Checked();
    switch (Type()) {
        case ftBOOL:
            return Holder<bool>(ftBOOL).Store(value != 0);
        case ftINT8:
        case ftINT16:
        case ftINT32:
        case ftINT64:
            return Holder<long>(ftINT64).Store(value);
        case ftFLOAT:
        case ftDOUBLE:
            // A 64-bit long can hold numbers that no double represents exactly, such as
            // 9007199254740993, so a long goes through CheckedNarrow. The smaller integer types
            // fit a double exactly and are simply cast.
            return Holder<double>(ftDOUBLE).Store(is_long ? detail::CheckedNarrow<double>(value)
                                                          : static_cast<double>(value));
        case ftMONEY: {
            // The decimal is built with precision 2 and must be stored before ApplyFormatPrecision
            // is called, because that method adjusts the stored value and not this local one.
            Decimal money(Decimal::DecimalPrecision(2));
            money.From(value, 0);
            Holder<Decimal>(ftMONEY).Store(std::move(money));
            return ApplyFormatPrecision();
        }
        case ftSTRING:
            return Holder<std::wstring>(ftSTRING).Store(ToWString(value));
        case ftENUM:
            // Only a long can exceed the range of int here, so only a long is narrowed with a
            // check.
            return SetEnumValue(is_long ? detail::CheckedNarrow<int>(value)
                                        : static_cast<int>(value));
        case ftLINK:
            return Holder<LinkInfo>(ftLINK).Store(LinkInfo(value));
        case ftOBJECT_ID:
            return Holder<ObjectId>(ftOBJECT_ID).Store(ObjectId(value));
        case ftANY_VALUE:
            return Holder<AnyValue>(ftANY_VALUE).Store(AnyValue(value));
        default:
            RefuseValue(ToWString(value), type_name, false);
    }
}

// The typeid name is taken in each overload because SetInteger sees only a long and could no
// longer name the caller's type.
void Field::Set(signed char value) { SetInteger(value, typeid(signed char).name(), false); }
void Field::Set(short value) { SetInteger(value, typeid(short).name(), false); }
void Field::Set(int value) { SetInteger(value, typeid(int).name(), false); }
void Field::Set(long value) { SetInteger(value, typeid(long).name(), true); }

// The text argument is used for the refusal message only. It is made by the caller from the
// original number, before a float is widened to double.
void Field::SetReal(double value, const char* type_name, const std::wstring& text) {
    Checked();
    switch (Type()) {
        case ftINT8:
        case ftINT16:
        case ftINT32:
        case ftINT64:
            // A double such as 1e30 lies outside the range of long, so the integer, enum, link and
            // object id cases all convert through CheckedNarrow instead of a plain cast.
            return Holder<long>(ftINT64).Store(detail::CheckedNarrow<long>(value));
        case ftFLOAT:
        case ftDOUBLE:
            return Holder<double>(ftDOUBLE).Store(value);
        case ftMONEY: {
            const IFldFormat* format = FormatPointer();
            // Without a format the precision passed is -1, not the 2 that the integer and text
            // setters use, and no precision is applied after the store.
            const int precision = format ? format->Precision() : -1;
            Decimal money{Decimal::DecimalPrecision(precision)};
            money.From(value);
            // The comparison has to come before the move, since money must not be relied on
            // afterwards. If the format asks for 2 and the converted decimal already has precision
            // 2, the second adjustment is skipped.
            const bool differs = format && money.Precision() != precision;
            Holder<Decimal>(ftMONEY).Store(std::move(money));
            if (differs) ApplyFormatPrecision();
            return;
        }
        case ftSTRING:
            return Holder<std::wstring>(ftSTRING).Store(ToWString(value));
        case ftENUM:
            return SetEnumValue(detail::CheckedNarrow<int>(value));
        case ftLINK:
            return Holder<LinkInfo>(ftLINK).Store(LinkInfo(detail::CheckedNarrow<long>(value)));
        case ftOBJECT_ID:
            return Holder<ObjectId>(ftOBJECT_ID)
                .Store(ObjectId(detail::CheckedNarrow<long>(value)));
        case ftANY_VALUE:
            return Holder<AnyValue>(ftANY_VALUE).Store(AnyValue(value));
        default:
            RefuseValue(text, type_name, false);
    }
}

namespace {

// A real field takes the number as it is; the text of the number is only needed by the other
// types (stored text, refusal messages), so it is not made for that common case.
bool StoresReal(const Field& field) {
    // Type() is asked only of an initialized field. For an uninitialized one the answer is false,
    // so the setter goes on to SetReal and its Checked() call.
    if (!field.IsInitialized()) return false;
    const FieldType type = field.Type();
    return type == ftFLOAT || type == ftDOUBLE;
}

}  // namespace

// The number is stored directly when the field is real, which skips both the text and the switch
// in SetReal. The text comes from the float itself: 0.1f widened to double is about 0.10000000149.
void Field::Set(float value) {
    if (StoresReal(*this)) return Holder<double>(ftDOUBLE).Store(value);
    SetReal(value, typeid(float).name(), ToWString(value));
}
void Field::Set(double value) {
    if (StoresReal(*this)) return Holder<double>(ftDOUBLE).Store(value);
    SetReal(value, typeid(double).name(), ToWString(value));
}

// Money, flags and enum fields need their format to understand a text and are handled here. The
// other types leave the parsing to their own holder through FromString.
void Field::Set(const StringView& text) {
    Checked();
    switch (Type()) {
        case ftMONEY: {
            const IFldFormat* format = FormatPointer();
            // The text is parsed into a local decimal, with precision 2 if there is no format, so
            // an exception from the parsing leaves the stored amount alone.
            Decimal money(Decimal::DecimalPrecision(format ? format->Precision() : 2));
            money.From(text);
            Holder<Decimal>(ftMONEY).Store(std::move(money));
            return ApplyFormatPrecision();
        }
        case ftFLAGS: {
            FieldValue<TriFlags>& flags = Holder<TriFlags>(ftFLAGS);
            // The flags are parsed straight into the stored object and not passed through Store,
            // so BeginWrite has to come before the content is changed.
            flags.BeginWrite();
            flags.Content().FromString(std::wstring(text.data(), text.size()),
                                       Format().Dictionary());
            return;
        }
        case ftENUM: {
            size_t consumed = 0;
            const int64_t number = text.to_int64(&consumed);
            // A text counts as a number only if it is consumed to its end: "12" sets the value 12,
            // while "12a" stops after two characters and is looked up as a name. The size test is
            // needed for an empty text, where zero consumed characters would equal the size.
            // Numbers go through Set(long), and so through its narrowing and the dictionary
            // warning.
            if (consumed == text.size() && text.size() != 0) return Set(static_cast<long>(number));
            return Set(Format().IndexByName(std::wstring(text.data(), text.size())));
        }
        default:
            return value_->FromString(text);
    }
}

// An enum field gets the dictionary check at once. For other field types the value is passed on as
// a plain int, so integer, text or link fields receive its number.
void Field::Set(const EnumInfo& value) {
    Checked();
    if (Type() == ftENUM) return SetEnumValue(value);
    Set(static_cast<int>(value));
}

void Field::Set(const TriFlags& value) {
    Checked();
    // Flags and bool arrays convert into each other: a bool-array field takes the flags as an
    // array, and the setter for bool arrays does the reverse for a flags field.
    if (Type() == ftBOOL_ARRAY) return Holder<OptArray<bool>>(ftBOOL_ARRAY).Store(value.ToArray());
    Holder<TriFlags>(ftFLAGS).Store(value);
}

void Field::Set(const FlagsMask& value) {
    Checked();
    Holder<FlagsMask>(ftFLAGS_MASK).Store(value);
}

void Field::Set(const Date& value) {
    Checked();
    switch (Type()) {
        case ftDATE:
            return Holder<Date>(ftDATE).Store(value);
        case ftDATE_TIME:
            // Goes through DateTimeOfDate and not a plain multiplication, so that the special
            // dates keep their meaning in a date-time field.
            return Holder<DateTime>(ftDATE_TIME).Store(DateTimeOfDate(value));
        default:
            RefuseValue(ToWString(value), typeid(Date).name(), true);
    }
}

void Field::Set(const Time& value) {
    Checked();
    switch (Type()) {
        case ftTIME:
            return Holder<Time>(ftTIME).Store(value);
        case ftTIME_INTERVAL:
            return Holder<TimeInterval>(ftTIME_INTERVAL).Store(TimeInterval(value));
        case ftDATE_TIME:
            // The argument's time is not kept in this case: a date-time field receives
            // NotADateTime whatever the time was.
            return Holder<DateTime>(ftDATE_TIME).Store(DateTime::NotADateTime());
        default:
            RefuseValue(ToWString(value), typeid(Time).name(), true);
    }
}

void Field::Set(const DateTime& value) {
    Checked();
    switch (Type()) {
        case ftDATE_TIME:
            return Holder<DateTime>(ftDATE_TIME).Store(value);
        // Only the part that the field can hold is kept: a date field drops the time of day, and
        // time and interval fields drop the day.
        case ftDATE:
            return Holder<Date>(ftDATE).Store(value.Date());
        case ftTIME:
            return Holder<Time>(ftTIME).Store(value.Time());
        case ftTIME_INTERVAL:
            return Holder<TimeInterval>(ftTIME_INTERVAL).Store(TimeInterval(value.Time()));
        case ftSTRING:
            return Holder<std::wstring>(ftSTRING).Store(value.ToString());
        default:
            RefuseValue(ToWString(value), typeid(DateTime).name(), true);
    }
}

void Field::Set(const TimeInterval& value) {
    Checked();
    switch (Type()) {
        case ftTIME_INTERVAL:
            return Holder<TimeInterval>(ftTIME_INTERVAL).Store(value);
        case ftSTRING:
            return Holder<std::wstring>(ftSTRING).Store(value.ToString());
        default:
            RefuseValue(value.ToString(), typeid(TimeInterval).name(), true);
    }
}

// The stored copy is adjusted to the format's precision, while the caller's decimal keeps its own.
void Field::Set(const Decimal& value) {
    Checked();
    Holder<Decimal>(ftMONEY).Store(value);
    ApplyFormatPrecision();
}

// Setters without a conversion have no switch of their own. They name the one type they want and
// leave the match with the field to Holder.
void Field::Set(const boost::uuids::uuid& value) {
    Checked();
    Holder<boost::uuids::uuid>(ftUUID).Store(value);
}
void Field::Set(const LinkInfo& value) {
    Checked();
    Holder<LinkInfo>(ftLINK).Store(value);
}
void Field::Set(const ObjectId& value) {
    Checked();
    Holder<ObjectId>(ftOBJECT_ID).Store(value);
}

void Field::Set(const OptArray<bool>& value) {
    Checked();
    // The nested Set does not come back here, because for a flags field the TriFlags setter stores
    // directly.
    if (Type() == ftFLAGS) return Set(TriFlags(value));
    Holder<OptArray<bool>>(ftBOOL_ARRAY).Store(value);
}

void Field::Set(OptArray<bool>&& value) {
    Checked();
    // The cast names the copying overload, which also knows the conversion to flags. Nothing is
    // moved out of the argument on that path.
    if (Type() != ftBOOL_ARRAY) return Set(static_cast<const OptArray<bool>&>(value));
    Holder<OptArray<bool>>(ftBOOL_ARRAY).Store(std::move(value));
}

void Field::Set(const OptArray<boost::uuids::uuid>& value) {
    Checked();
    Holder<OptArray<boost::uuids::uuid>>(ftUUID_ARRAY).Store(value);
}
void Field::Set(OptArray<boost::uuids::uuid>&& value) {
    Checked();
    // Elements are taken over only when the field is a UUID array; otherwise the copying overload
    // puts the request to Holder.
    if (Type() != ftUUID_ARRAY) return Set(static_cast<const OptArray<boost::uuids::uuid>&>(value));
    Holder<OptArray<boost::uuids::uuid>>(ftUUID_ARRAY).Store(std::move(value));
}

// Integer arrays are held as arrays of long, so short and int elements are widened into a new
// array before the store.
void Field::Set(const OptArray<short>& value) {
    Checked();
    Holder<OptArray<long>>(ftINT64_ARRAY).Store(Widened<long>(value));
}
void Field::Set(const OptArray<int>& value) {
    Checked();
    Holder<OptArray<long>>(ftINT64_ARRAY).Store(Widened<long>(value));
}
void Field::Set(const OptArray<long>& value) {
    Checked();
    Holder<OptArray<long>>(ftINT64_ARRAY).Store(value);
}
// Only a field of exactly the 64-bit type takes the argument's elements over; the narrower
// integer arrays copy them.
void Field::Set(OptArray<long>&& value) {
    Checked();
    if (Type() != ftINT64_ARRAY) return Set(static_cast<const OptArray<long>&>(value));
    Holder<OptArray<long>>(ftINT64_ARRAY).Store(std::move(value));
}

void Field::Set(const OptArray<float>& value) {
    Checked();
    // The holder is fetched before the elements are widened, so an exception from Holder comes
    // before that work. The type requested is ftFLOAT_ARRAY, unlike the ftDOUBLE_ARRAY of the
    // setter for doubles, though both hold double elements.
    FieldValue<OptArray<double>>& holder = Holder<OptArray<double>>(ftFLOAT_ARRAY);
    holder.Store(Widened<double>(value));
}
void Field::Set(const OptArray<double>& value) {
    Checked();
    Holder<OptArray<double>>(ftDOUBLE_ARRAY).Store(value);
}
void Field::Set(OptArray<double>&& value) {
    Checked();
    // Any field type other than ftDOUBLE_ARRAY goes to the copying overload, which leaves the
    // argument's elements in place.
    if (Type() != ftDOUBLE_ARRAY) return Set(static_cast<const OptArray<double>&>(value));
    Holder<OptArray<double>>(ftDOUBLE_ARRAY).Store(std::move(value));
}

// The field's type decides how the texts are parsed. Integer arrays of each width are parsed as
// long and real arrays as double, matching the element types of their holders. Types without a
// case end in the request for a string array.
void Field::Set(const OptArray<std::wstring>& value) {
    Checked();
    switch (Type()) {
        case ftINT64_ARRAY:
        case ftINT16_ARRAY:
        case ftINT32_ARRAY:
            return Holder<OptArray<long>>(ftINT64_ARRAY).Store(ParsedElements<long>(value));
        case ftFLOAT_ARRAY:
        case ftDOUBLE_ARRAY:
            return Holder<OptArray<double>>(ftDOUBLE_ARRAY).Store(ParsedElements<double>(value));
        case ftBOOL_ARRAY:
            return Holder<OptArray<bool>>(ftBOOL_ARRAY).Store(ParsedElements<bool>(value));
        case ftMONEY_ARRAY:
            // Parsed decimals go through the money-array setter and not directly to a holder,
            // because that setter also applies the format's precision to the elements.
            return Set(ParsedElements<Decimal>(value));
        case ftUUID_ARRAY:
            return Holder<OptArray<boost::uuids::uuid>>(ftUUID_ARRAY)
                .Store(ParsedElements<boost::uuids::uuid>(value));
        case ftDATE_ARRAY:
            return Holder<OptArray<Date>>(ftDATE_ARRAY).Store(ParsedElements<Date>(value));
        case ftTIME_ARRAY:
            return Holder<OptArray<Time>>(ftTIME_ARRAY).Store(ParsedElements<Time>(value));
        case ftDATE_TIME_ARRAY:
            return Holder<OptArray<DateTime>>(ftDATE_TIME_ARRAY)
                .Store(ParsedElements<DateTime>(value));
        default:
            return Holder<OptArray<std::wstring>>(ftSTRING_ARRAY).Store(value);
    }
}

void Field::Set(OptArray<std::wstring>&& value) {
    Checked();
    // Texts are moved only into a string array. Every other field type needs them parsed or put to
    // Holder, which the copying overload does.
    if (Type() != ftSTRING_ARRAY) return Set(static_cast<const OptArray<std::wstring>&>(value));
    Holder<OptArray<std::wstring>>(ftSTRING_ARRAY).Store(std::move(value));
}

void Field::Set(const OptArray<Decimal>& value) {
    Checked();
    // The holder is kept in a reference because the precision is applied to the stored array after
    // the store, and the caller's array stays unchanged.
    FieldValue<OptArray<Decimal>>& holder = Holder<OptArray<Decimal>>(ftMONEY_ARRAY);
    holder.Store(value);
    ApplyArrayPrecision(holder.Content());
}

void Field::Set(OptArray<Decimal>&& value) {
    Checked();
    if (Type() != ftMONEY_ARRAY) return Set(static_cast<const OptArray<Decimal>&>(value));
    FieldValue<OptArray<Decimal>>& holder = Holder<OptArray<Decimal>>(ftMONEY_ARRAY);
    // After the move the elements live in the holder, so the precision must be applied to its
    // content and not to the argument.
    holder.Store(std::move(value));
    ApplyArrayPrecision(holder.Content());
}

// A field with a format gives every present element its precision; a bare money-array field
// keeps the elements' own.
void Field::ApplyArrayPrecision(OptArray<Decimal>& array) const {
    if (const IFldFormat* format = FormatPointer())
        SetArrayDecimalPrecision(array, format->Precision());
}

void Field::Set(const OptArray<Date>& value) {
    Checked();
    Holder<OptArray<Date>>(ftDATE_ARRAY).Store(value);
}
// No type test is needed before the move, as the copying overload makes the same Holder request
// and converts nothing. The std::move is only a cast: the elements can be taken only in Store,
// after Holder has returned.
void Field::Set(OptArray<Date>&& value) {
    Checked();
    Holder<OptArray<Date>>(ftDATE_ARRAY).Store(std::move(value));
}
void Field::Set(const OptArray<Time>& value) {
    Checked();
    Holder<OptArray<Time>>(ftTIME_ARRAY).Store(value);
}
void Field::Set(OptArray<Time>&& value) {
    Checked();
    if (Type() != ftTIME_ARRAY) return Set(static_cast<const OptArray<Time>&>(value));
    Holder<OptArray<Time>>(ftTIME_ARRAY).Store(std::move(value));
}
void Field::Set(const OptArray<DateTime>& value) {
    Checked();
    Holder<OptArray<DateTime>>(ftDATE_TIME_ARRAY).Store(value);
}
void Field::Set(OptArray<DateTime>&& value) {
    Checked();
    Holder<OptArray<DateTime>>(ftDATE_TIME_ARRAY).Store(std::move(value));
}
void Field::Set(const OptArray<TimeInterval>& value) {
    Checked();
    Holder<OptArray<TimeInterval>>(ftTIME_INTERVAL_ARRAY).Store(value);
}
void Field::Set(OptArray<TimeInterval>&& value) {
    Checked();
    Holder<OptArray<TimeInterval>>(ftTIME_INTERVAL_ARRAY).Store(std::move(value));
}

void Field::Set(const AnyValue& value) {
    Checked();
    Holder<AnyValue>(ftANY_VALUE).Store(value);
}

// The table is wrapped in an AnyValue, the form from which FieldReader<HashTable> later reads it
// back with AsObject.
void Field::Set(const HashTable& value) {
    Checked();
    Holder<AnyValue>(ftANY_VALUE).Store(AnyValue(value));
}

// A field of another type reads its value from the file's data.
void Field::Set(const RpcFile& value) {
    FieldData& holder = Checked();
    if (Type() == ftRPC_FILE) return Holder<RpcFile>(ftRPC_FILE).Store(value);
    // The stream is needed only when another field type reads its value from it, so an empty one
    // is rejected here, before the holder starts reading. A file field stores the RpcFile without
    // looking at its stream.
    if (!value.Stream()) detail::ThrowInternalError(L"Null pointer passed to RpcFile");
    holder.ReadFrom(*value.Stream());
}

void Field::Set(RpcFile&& value) {
    Checked();
    // Only a file field can take over the object itself. For other types the copying overload
    // reads from the stream, and the argument keeps its handle.
    if (Type() != ftRPC_FILE) return Set(static_cast<const RpcFile&>(value));
    Holder<RpcFile>(ftRPC_FILE).Store(std::move(value));
}

void Field::Set(const std::vector<dbi::ColumnSortParameters>& value) {
    Checked();
    Holder<std::vector<dbi::ColumnSortParameters>>(ftSORTING_LIST).Store(value);
}

// A navigation result has a field type of its own, separate from the ftNAVIGATION used for
// navigation parameters, and is stored without conversion.
void Field::Set(const dbi::NavigationResult& value) {
    Checked();
    Holder<dbi::NavigationResult>(ftNAVIGATION_RESULT).Store(value);
}

}  // namespace ovra
