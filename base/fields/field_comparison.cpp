// Equality and order of fields.
#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/records/fld_format.h"

namespace ovra {
namespace {

[[noreturn]] void ThrowDifferentTypes() {
    throw Exception(-1, L"Different types cannot be compared using operator<");
}

}  // namespace

bool Field::Equal(const IField& other) const {
    const IFldFormat* format = FormatPointer();
    const FieldData& mine = Checked();
    if (!other.IsInitialized()) other.Type();  // raises for a field without a value object
    if (!IsSameFieldFamily(Type(), other.Type())) return false;
    return mine.IsEqual(other.Value(), format);
}

bool Field::EqualOrBothNull(const IField& other) const {
    if (value_ && !value_->HasValue() && other.IsNull()) return true;
    return Equal(other);
}

bool Field::EqualWithName(const IField& other) const {
    const FieldData& mine = Checked();
    if (!other.IsInitialized()) other.Type();
    if (!IsSameFieldFamily(Type(), other.Type())) return false;
    if (Name() != other.Name()) return false;
    // A field made from a bare type has no format; its value compares without one, as
    // Equal compares it.
    return mine.IsEqualValue(other.Value(), FormatPointer());
}

bool Field::Less(const IField& other) const {
    const FieldData& mine = Checked();
    const FieldType otherType = other.Type();
    if (!IsSameFieldFamily(Type(), otherType)) ThrowDifferentTypes();
    if (!mine.HasValue() && other.IsNotNull()) return false;
    if (mine.HasValue() && other.IsNull()) return true;
    return mine.IsLess(other.Value());
}

bool Field::LessWithNulls(const IField& other, bool nulls_last) const {
    if (nulls_last) return Less(other);
    const FieldData& mine = Checked();
    if (Type() != other.Type()) ThrowDifferentTypes();
    if (!mine.HasValue() && other.IsNotNull()) return true;
    if (mine.HasValue() && other.IsNull()) return false;
    return mine.IsLess(other.Value());
}

}  // namespace ovra
