/*
 * Writes a record as one line of text by appending field after field to a single string, with the
 * form chosen by null state first and type second.
 */
#include "base/records/record_text.h"

namespace ovra {
namespace detail {
namespace {

// Relies on the order of the enumeration: a type placed between the two bounds is bracketed too.
bool IsArrayType(FieldType type) {
    return (type >= ftINT64_ARRAY && type <= ftDOUBLE_ARRAY) || type == ftTIME_INTERVAL_ARRAY;
}

}  // namespace

void AppendQuoted(const std::wstring& text, std::wstring& out) {
    out += L'"';
    for (wchar_t c : text) {
        // Backslashes are not doubled, so a"b\c becomes "a\"b\c".
        if (c == L'"') out += L'\\';
        out += c;
    }
    out += L'"';
}

void RecordFieldToString(const IField& field, std::wstring& out) {
    out += field.Name();
    out += L": ";
    const FieldType type = field.Type();
    // Tested before the type, so a null array gives null, not [].
    if (field.IsNull()) {
        out += L"null";
    } else if (IsArrayType(type)) {
        out += L'[';
        out += field.ToString();
        out += L']';
    } else if (type == ftFLOAT) {
        StlContainerAllocator<std::wstring> tail(out);
        Stringify<float>::ToString(tail, field.GetFloat());
    } else if (type == ftSTRING || type == ftXML) {
        AppendQuoted(field.ToString(), out);
    } else {
        out += field.ToString();
    }
}

std::wstring RecordText(const Record& record) {
    if (record.Count() == 0) return L"{}";
    std::wstring out;
    out.reserve(1024);
    out += L'{';
    for (unsigned long i = 0; i < record.Count(); ++i) {
        if (i) out += L", ";
        RecordFieldToString(record[i], out);
    }
    out += L'}';
    return out;
}

}  // namespace detail

std::wstring Record::ToString() const { return detail::RecordText(*this); }

}  // namespace ovra
