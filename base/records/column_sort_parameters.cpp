#include "base/records/column_sort_parameters.h"

#include "base/serialization/binary_serialization.h"

namespace ovra::bs {

AbstractOStream& BinarySerialization<dbi::ColumnSortParameters>::ImplSerialize(
    AbstractOStream& out, const dbi::ColumnSortParameters& value, bool textFlag) {
    BinarySerialization<StringView>::ImplSerialize(out, StringView(value.name), textFlag);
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
