/*
 * Renders a record format as text by joining one quoted name-and-type entry per field, with each
 * entry checking its own index against the field count.
 */
#include "base/recordset/format_field_list.h"

#include "base/fields/field_exceptions.h"
#include "base/serialization/field_type_names.h"
#include "base/text/error_log.h"

namespace ovra {

std::wstring FormatFieldEntry(const RecordFormat& format, unsigned long index) {
    if (index >= format.Count()) {
        detail::ThrowError<ValueIsOutOfRangeException>(
            L"Индекс %1% выходит за пределы количества полей записи: %2%", index, format.Count());
    }
    const IFldFormat& field = format.GetUnchecked(index);
    return L" \"" + field.Name() + L"\" : \"" + ConversionMap::TypeName(field.Type()).to_string() +
           L"\" ";
}

std::wstring FormatFieldList(const RecordFormat& format) {
    const unsigned long count = format.Count();
    if (count == 0) return L" { } ";
    std::wstring text = L"{" + FormatFieldEntry(format, 0);
    // Field 0 is already in the text, so the loop starts at 1 and puts a separator before each
    // further entry; a single field gets none.
    for (unsigned long i = 1; i < count; ++i) text += L" , " + FormatFieldEntry(format, i);
    return text + L"}";
}

}  // namespace ovra
