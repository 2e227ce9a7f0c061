/*
 * Writes, reads and prints the entries of a sorting list. The binary pair depends on one fixed
 * sequence of name, "o", "l", so a change to either method needs the same change in the other,
 * while the text form is built whole and then handed to the string formatter.
 */
#include "base/records/column_sort_parameters.h"

#include "base/serialization/binary_serialization.h"

namespace ovra::bs {

AbstractOStream& BinarySerialization<dbi::ColumnSortParameters>::ImplSerialize(
    AbstractOStream& out, const dbi::ColumnSortParameters& value, bool textFlag) {
    BinarySerialization<StringView>::ImplSerialize(out, StringView(value.name), textFlag);
    // The cast keeps the bit pattern, so -1 goes out as 0xFFFFFFFF and the read turns it back into
    // -1.
    detail::WriteUInt32(out, static_cast<uint32_t>(value.o));
    detail::WriteUInt32(out, static_cast<uint32_t>(value.l));
    return out;
}

AbstractIStream& BinarySerialization<dbi::ColumnSortParameters>::ImplDeserialize(
    AbstractIStream& in, dbi::ColumnSortParameters& value, bool textFlag) {
    BinarySerialization<std::wstring>::ImplDeserialize(in, value.name, textFlag);
    value.o = static_cast<int32_t>(detail::ReadUInt32(in));
    value.l = static_cast<int32_t>(detail::ReadUInt32(in));
    return in;
}

}  // namespace ovra::bs

namespace ovra {

void Stringify<std::vector<dbi::ColumnSortParameters>, void>::ToString(
    const Allocator<wchar_t>& out, const std::vector<dbi::ColumnSortParameters>& list) {
    std::wstring text = L"[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const dbi::ColumnSortParameters& entry = list[i];
        if (i != 0) text += L", ";
        text += L"{ l:";
        // Any nonzero number prints as true, so 1 and 2 look alike here.
        text += entry.l ? L"true" : L"false";
        text += L", n:\"" + entry.name + L"\", o:";
        text += entry.o ? L"true" : L"false";
        text += L" }";
    }
    text += L"]";
    Stringify<StringView>::ToString(out, StringView(text));
}

}  // namespace ovra
