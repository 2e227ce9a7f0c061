// The text form of a record set, for logs and diagnostics: its rows' texts in brackets.
//
//  [{id: 1, name: "a"}, {id: 2, name: "b"}]
//
// An empty set gives "[]"; format, key, metadata and walk position are not part of it.
#pragma once

#include <string>

#include "base/records/record_text.h"
#include "base/recordset/record_set.h"

namespace ovra {

namespace detail {

std::wstring RecordSetText(const RecordSet& set);

}  // namespace detail

template <>
struct Stringify<RecordSet> {
    static void ToString(const Allocator<wchar_t>& out, const RecordSet& set) {
        const std::wstring text = detail::RecordSetText(set);
        detail::WriteText(out, text.data(), text.size());
    }
};

}  // namespace ovra
