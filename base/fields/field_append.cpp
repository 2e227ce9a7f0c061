// Appending the elements of one array field to another.
#include "base/fields/field_exceptions.h"
#include "base/fields/hierarchy_info.h"
#include "base/fields/ifield.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

// Both fields hold a value of the family of E; the other's elements are copied after this
// field's own. Appending a field to itself doubles its array.
template <class E>
void AppendElements(IField& field, const IField& other) {
    // As returns the value object even when it holds nothing, so presence is checked before
    // Content is used.
    field.AssertHasValue();
    OptArray<E>& array = field.As<OptArray<E>>().Content();
    other.AssertHasValue();
    // A source of another element family throws here, before the target array has been touched.
    const OptArray<E>& source = other.As<OptArray<E>>().Content();
    // The count is fixed before the loop because source and array may be the same object. With
    // 1,null appended to itself, two elements are copied; reading the size on each pass would
    // chase the growing end.
    const std::size_t count = source.size();
    // Reserving first keeps the pushes from moving the storage that source[i] may refer to.
    array.reserve(array.size() + count);
    for (std::size_t i = 0; i < count; ++i) array.push_back(source[i]);
}

}  // namespace

// A null source is ignored whatever its type. A null target takes the source by assignment, with
// its conversion rules, so even a scalar field works there. Two fields with values need an array
// target.
void IField::Append(const IField& other) {
    if (other.IsNull()) return;
    if (IsNull()) {
        *this = other;
        return;
    }
    // Integer arrays of every width share long elements and both real arrays share double, so
    // widths mix freely within a family.
    switch (Type()) {
        case ftINT64_ARRAY:
        case ftINT16_ARRAY:
        case ftINT32_ARRAY:
            return AppendElements<long>(*this, other);
        case ftSTRING_ARRAY:
            return AppendElements<std::wstring>(*this, other);
        case ftBOOL_ARRAY:
            return AppendElements<bool>(*this, other);
        case ftMONEY_ARRAY:
            return AppendElements<Decimal>(*this, other);
        case ftUUID_ARRAY:
            return AppendElements<boost::uuids::uuid>(*this, other);
        case ftDATE_ARRAY:
            return AppendElements<Date>(*this, other);
        case ftTIME_ARRAY:
            return AppendElements<Time>(*this, other);
        case ftDATE_TIME_ARRAY:
            return AppendElements<DateTime>(*this, other);
        case ftFLOAT_ARRAY:
        case ftDOUBLE_ARRAY:
            return AppendElements<double>(*this, other);
        case ftTIME_INTERVAL_ARRAY:
            return AppendElements<TimeInterval>(*this, other);
        default:
            detail::ThrowInternalErrorFormat(
                StringView(L"IField::Append is not supported for fields of type %1%"),
                std::wstring(FieldTypeName(Type())));
    }
}

// Reading through Optional lets a null field take part in the comparison instead of throwing.
bool IField::IsBranch() const { return Optional<bool>() == HierarchyInfo::BranchValue(); }
bool IField::IsHiddenBranch() const {
    return Optional<bool>() == HierarchyInfo::HiddenBranchValue();
}
bool IField::IsLeaf() const { return Optional<bool>() == HierarchyInfo::LeafValue(); }

}  // namespace ovra
