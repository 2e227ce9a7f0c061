/*
 * Rounds held money in place, choosing the cast by the type tag; the casts are unchecked, so the
 * tag has to match the object's real class.
 */
#include "base/fields/money_precision.h"

#include "base/fields/field_value.h"
#include "base/values/decimal.h"
#include "base/values/decimal_text.h"

namespace ovra::detail {

void SetMoneyPrecision(FieldData& value, FieldType type, int precision) {
    if (type == ftMONEY) {
        static_cast<FieldValue<Decimal>&>(value).Content().SetPrecision(precision,
                                                                        drHALF_AWAY_FROM_ZERO);
    } else if (type == ftMONEY_ARRAY) {
        SetArrayDecimalPrecision(static_cast<FieldValue<OptArray<Decimal>>&>(value).Content(),
                                 precision);
    }
}

}  // namespace ovra::detail
