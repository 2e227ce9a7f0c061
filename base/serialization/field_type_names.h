// ovra::ConversionMap, the written names of field types in record formats ("Число целое",
// "Строка", ...) and the field type each name is read back as.
//
//   ovra::ConversionMap::TypeName(ovra::ftINT32);              // L"Число целое"
//   ovra::ConversionMap::TypeConstant(L"Число целое");         // ovra::ftINT64
//
// Several types share a name and read back as one representative of their family (every
// integer type as ftINT64, both floating-point types as ftDOUBLE, ...). The tables are
// constant and built once; lookups from any thread are safe and allocate nothing.
#pragma once

#include <boost/optional/optional.hpp>

#include "base/fields/field_type.h"
#include "base/text/string_view.h"

namespace ovra {

class ConversionMap {
public:
    ConversionMap() = delete;

    // The name written for the type; the view stays valid for the life of the process.
    // A type without a name throws ovra::Exception "Неизвестная константа типа поля."
    // (logged).
    static StringView TypeName(FieldType type);
    static boost::optional<StringView> TryTypeName(FieldType type);

    // The type a name is read as; names match exactly (case and every character count). An
    // unknown name throws ovra::Exception "Неизвестная строковая константа типа поля <name>"
    // (logged).
    static FieldType TypeConstant(const StringView& name);
    static boost::optional<FieldType> TryTypeConstant(const StringView& name);
};

}  // namespace ovra
