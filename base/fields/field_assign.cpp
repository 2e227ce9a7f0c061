// Assignment between fields: the same type takes the value object's content and state over,
// another type converts through the typed setters.
#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/ifield_access.h"
#include "base/records/fld_format.h"
#include "base/values/decimal_text.h"

namespace ovra {

// Copies one field's value into another. Equal types hand over the value object's content and
// state directly, null included, and money is then rounded to the target format's precision.
// Different types read the source through As under its stored type and pass that value object to
// the matching From, which converts it and applies the target's own null rule. AssignFormatted
// adds a shortcut for fields whose formats agree in type and name, and otherwise falls back to
// Assign.
void Field::Assign(const IField& source) {
    const FieldType from = source.Type();
    // Fetched before the types are compared, so whatever Checked refuses is refused on both paths.
    FieldData& value = Checked();
    const FieldType to = Type();
    if (from == to) {
        value.Assign(source.Value());
        const IFldFormat* format = FormatPointer();
        // Without a format there is no precision to apply, and without a value there is no content
        // to round.
        if (!format || !value.HasValue()) return;
        if (to == ftMONEY_ARRAY) {
            SetArrayDecimalPrecision(static_cast<FieldValue<OptArray<Decimal>>&>(value).Content(),
                                     format->Precision());
        } else if (to == ftMONEY) {
            // Halves round away from zero: with precision 1, 2.46 becomes 2.5. The cast relies on
            // the type test just above.
            static_cast<FieldValue<Decimal>&>(value).Content().SetPrecision(format->Precision(),
                                                                            drHALF_AWAY_FROM_ZERO);
        }
        return;
    }
    // As does not check for a value, so a null source reaches From as a null value object and does
    // not throw here.
    switch (from) {
        case ftBOOL:
            return From(source.As<bool>());
        case ftINT8:
        case ftINT16:
        case ftINT32:
        case ftINT64:
            return From(source.As<long>());
        case ftFLOAT:
        case ftDOUBLE:
            return From(source.As<double>());
        case ftMONEY:
            return From(source.As<Decimal>());
        case ftSTRING:
            return From(source.As<std::wstring>());
        case ftENUM:
            return From(source.As<EnumInfo>());
        case ftDATE:
            return From(source.As<Date>());
        case ftTIME:
            return From(source.As<Time>());
        case ftDATE_TIME:
            return From(source.As<DateTime>());
        case ftTIME_INTERVAL:
            return From(source.As<TimeInterval>());
        case ftINT64_ARRAY:
        case ftINT16_ARRAY:
        case ftINT32_ARRAY:
            return From(source.As<OptArray<long>>());
        case ftSTRING_ARRAY:
            return From(source.As<OptArray<std::wstring>>());
        case ftBOOL_ARRAY:
            return From(source.As<OptArray<bool>>());
        case ftMONEY_ARRAY:
            return From(source.As<OptArray<Decimal>>());
        case ftUUID_ARRAY:
            return From(source.As<OptArray<boost::uuids::uuid>>());
        case ftDATE_ARRAY:
            return From(source.As<OptArray<Date>>());
        case ftTIME_ARRAY:
            return From(source.As<OptArray<Time>>());
        case ftDATE_TIME_ARRAY:
            return From(source.As<OptArray<DateTime>>());
        case ftFLOAT_ARRAY:
        case ftDOUBLE_ARRAY:
            return From(source.As<OptArray<double>>());
        case ftTIME_INTERVAL_ARRAY:
            return From(source.As<OptArray<TimeInterval>>());
        case ftLINK:
        case ftOBJECT_ID:
            // These types are read with To, which throws on null, so null is handled first. An id
            // with a name but no number does contain a value, so it gets past this test and To
            // throws.
            if (!source.ContainsValue()) return SetNull(false);
            return Set(source.To<long>());
        // Source types without a case, such as a single UUID, end here; the message gives the
        // target's name and type, then the source's.
        default:
            detail::ThrowError<InvalidCastFieldException>(
                L"Невозможно задать значение полю \"%1%\" с типом %2% значением поля \"%3%\" с "
                L"типом %4%",
                Name(), FieldTypeName(to), source.Name(), FieldTypeName(from));
    }
}

// Both formats are fetched first, so a field without one fails before anything is written.
void Field::AssignFormatted(const IField& source) {
    const IFldFormat& mine = Format();
    const IFldFormat& theirs = source.Format();
    // Takes the value object over directly, without the money rounding that Assign does.
    if (mine.EqualTypeAndName(theirs)) return Checked().Assign(source.Value());
    Assign(source);
}

}  // namespace ovra
