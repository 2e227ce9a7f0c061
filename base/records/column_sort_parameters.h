// ovra::dbi::ColumnSortParameters, one entry of a sorting list: the column to sort by and
// two flags, "o" and "l", whose meaning the sorting code of record sets gives.
//
//   std::vector<ovra::dbi::ColumnSortParameters> sorting{{L"Дата", 1, 0}};
//   ovra::ToWString(sorting);   // [{ l:false, n:"Дата", o:true }]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text/allocator.h"
#include "base/text/stringify.h"

namespace ovra {

namespace bs {
class AbstractOStream;
class AbstractIStream;
template <class T>
struct BinarySerialization;
}  // namespace bs

namespace dbi {

struct ColumnSortParameters {
    std::wstring name;
    // Flags used as booleans: zero is false.
    int32_t o = 0;
    int32_t l = 0;

    bool operator==(const ColumnSortParameters& other) const = default;
};

}  // namespace dbi

namespace bs {

// The name as wide text (in the form the text flag chooses), then "o" and "l" as 4 bytes
// each, least significant first.
template <>
struct BinarySerialization<dbi::ColumnSortParameters> {
    static AbstractOStream& ImplSerialize(AbstractOStream& out,
                                          const dbi::ColumnSortParameters& value, bool textFlag);
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, dbi::ColumnSortParameters& value,
                                            bool textFlag);
};

}  // namespace bs
}  // namespace ovra

namespace ovra {

// The sorting list for logs: "[{ l:false, n:"Дата", o:true }, ...]"; "[]" when empty. The
// names are written unchanged and unescaped.
template <>
struct Stringify<std::vector<dbi::ColumnSortParameters>, void> {
    static void ToString(const Allocator<wchar_t>& out,
                         const std::vector<dbi::ColumnSortParameters>& list);
};

}  // namespace ovra
