// The text form of a record, for logs and diagnostics (written only, never parsed):
//
//  {id: 5, flag: null, name: "a\"b", tags: [1,2]}
//
// Names are written as they are; strings (11) and XML (35) are quoted with each double
// quote preceded by a backslash; arrays (36 to 47, 58) are bracketed; floats (7) go through
// the single-precision text.
#pragma once

#include <string>

#include "base/records/record.h"
#include "base/text/allocator.h"
#include "base/text/stringify.h"

namespace ovra {

namespace detail {

// Appends the text between double quotes, each double quote written as backslash and quote.
void AppendQuoted(const std::wstring& text, std::wstring& out);
// Appends "name: value" for one field of a record.
void RecordFieldToString(const IField& field, std::wstring& out);
// The whole text form.
std::wstring RecordText(const Record& record);

}  // namespace detail

template <>
struct Stringify<Record> {
    static void ToString(const Allocator<wchar_t>& out, const Record& record) {
        const std::wstring text = detail::RecordText(record);
        detail::WriteText(out, text.data(), text.size());
    }
};

}  // namespace ovra
