/*
 * Compares, copies and builds the data objects behind field formats. The type alone picks the
 * class, through the same Accepts tests for sizing and for construction, so a block of the
 * reported size fits the object built in it. Objects are placed in memory supplied by the caller,
 * who ends them with a destructor call and handles the memory separately.
 */
#include "base/records/fld_fmt_data.h"

#include <algorithm>
#include <new>

#include "base/fields/field_exceptions.h"

namespace ovra {

bool FldFmtData::Equal(const FldFmtData& other) const {
    return type == other.type && name == other.name && options == other.options;
}

bool FldFmtData::EqualIgnoringOptions(const FldFmtData& other) const {
    return type == other.type && name == other.name;
}

// Being virtual, the copy has the class of the source object even when called through the base,
// extras included.
FldFmtData* FldFmtData::CopyInto(void* place) const { return new (place) FldFmtData(*this); }

bool LinkFormat::Equal(const FldFmtData& other) const {
    // The base comparison must stay first: it proves the types equal, and the short circuit then
    // keeps the cast from touching an object of another class.
    return FldFmtData::Equal(other) &&
           linkedTable == static_cast<const LinkFormat&>(other).linkedTable;
}

bool LinkFormat::EqualIgnoringOptions(const FldFmtData& other) const {
    return FldFmtData::EqualIgnoringOptions(other) &&
           linkedTable == static_cast<const LinkFormat&>(other).linkedTable;
}

FldFmtData* LinkFormat::CopyInto(void* place) const { return new (place) LinkFormat(*this); }

bool DecimalFormat::Equal(const FldFmtData& other) const {
    return FldFmtData::Equal(other) &&
           precision == static_cast<const DecimalFormat&>(other).precision;
}

bool DecimalFormat::EqualIgnoringOptions(const FldFmtData& other) const {
    return FldFmtData::EqualIgnoringOptions(other) &&
           precision == static_cast<const DecimalFormat&>(other).precision;
}

FldFmtData* DecimalFormat::CopyInto(void* place) const { return new (place) DecimalFormat(*this); }

namespace {

bool SamePairs(const FieldDictionary& a, const FieldDictionary& b) {
    // The sizes are compared first because this form of std::equal reads as many pairs from b as a
    // has.
    return a.Size() == b.Size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

bool DictionaryFormat::Equal(const FldFmtData& other) const {
    return FldFmtData::Equal(other) &&
           SamePairs(dictionary, static_cast<const DictionaryFormat&>(other).dictionary);
}

bool DictionaryFormat::EqualIgnoringOptions(const FldFmtData& other) const {
    return FldFmtData::EqualIgnoringOptions(other) &&
           SamePairs(dictionary, static_cast<const DictionaryFormat&>(other).dictionary);
}

FldFmtData* DictionaryFormat::CopyInto(void* place) const {
    return new (place) DictionaryFormat(*this);
}

FldFmtData* NestedFormat::CopyInto(void* place) const {
    // Built from the base fields rather than by copy construction, so mutableNested stays null in
    // the copy while both objects share one nested format.
    auto* copy = new (place) NestedFormat(name, type, options);
    copy->nested = nested;
    return copy;
}

std::size_t FieldFormatDataSize(FieldType type) {
    if (type < 0 || type >= kFieldTypeCount)
        detail::ThrowError<FieldFormatInvalidTypeException>(
            L"Неверный тип данных для формата поля!");
    if (LinkFormat::Accepts(type)) return sizeof(LinkFormat);
    if (DecimalFormat::Accepts(type)) return sizeof(DecimalFormat);
    if (DictionaryFormat::Accepts(type)) return sizeof(DictionaryFormat);
    if (NestedFormat::Accepts(type)) return sizeof(NestedFormat);
    // Types without extras use the base class.
    return sizeof(FldFmtData);
}

FldFmtData* ConstructFieldFormatData(void* place, std::wstring name, FieldType type,
                                     uint64_t options) {
    FieldFormatDataSize(type);  // refuses the type before anything is built
    // The choice of class here must match FieldFormatDataSize; a larger class than the one
    // measured there would overrun the block.
    if (LinkFormat::Accepts(type))
        return new (place) LinkFormat(std::move(name), type, options, {});
    if (DecimalFormat::Accepts(type))
        return new (place) DecimalFormat(std::move(name), type, options);
    if (DictionaryFormat::Accepts(type))
        return new (place) DictionaryFormat(std::move(name), type, options);
    if (NestedFormat::Accepts(type))
        return new (place) NestedFormat(std::move(name), type, options);
    return new (place) FldFmtData(std::move(name), type, options);
}

}  // namespace ovra
