// Stream operators for optional arrays (ovra::OptArray), records and record sets. Narrow
// streams carry the text in Windows-1251; wide streams carry it as it is.
//
//   #include "base/records/record_text.h"
//   std::ostringstream os;
//   os << ovra::OptArray<long>{1L, boost::none, 3L};           // "1,null,3"
//   ovra::OptArray<long> a;
//   std::istringstream("1,null,3 rest") >> a;                  // reads the word "1,null,3"
//   std::shared_ptr<ovra::Record> record;
//   os << record;                                              // "null" for a null pointer
//
// Output of a text that Windows-1251 cannot encode throws ovra::EncodeException and writes
// nothing. Input extracts one word (white space ends it) and parses it; a word that does
// not parse throws ovra::DeStringifyError and leaves the target and the stream's flags as
// they were.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#include "base/text/opt_array.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace ovra {

class Record;
class RecordSet;

namespace detail {

// Encodes the text to Windows-1251 (throwing policy) and writes the bytes.
void WriteWindows1251(std::ostream& os, const StringView& text);

// The text form of a shared object on a narrow stream, "null" for a null pointer.
template <class T>
std::ostream& WriteSharedText(std::ostream& os, const std::shared_ptr<T>& value) {
    if (!value) return os.write("null", 4);
    WriteWindows1251(os, StringView(ToWString(*value)));
    return os;
}

}  // namespace detail

// A record or record set through its own text form (Stringify<Record>, Stringify<RecordSet>).
// Made a template so that this header does not need the record types to be complete.
template <class R>
requires(std::is_same_v<R, Record> || std::is_same_v<R, RecordSet>) std::ostream& operator<<(
    std::ostream& os, const std::shared_ptr<R>& value) {
    return detail::WriteSharedText(os, value);
}

#define OVRA_OPT_ARRAY_STREAM_OPERATORS(T)                              \
    std::wostream& operator<<(std::wostream& os, const OptArray<T>& a); \
    std::wistream& operator>>(std::wistream& is, OptArray<T>& a);       \
    std::ostream& operator<<(std::ostream& os, const OptArray<T>& a);   \
    std::istream& operator>>(std::istream& is, OptArray<T>& a);

OVRA_OPT_ARRAY_STREAM_OPERATORS(std::wstring)
OVRA_OPT_ARRAY_STREAM_OPERATORS(long)
OVRA_OPT_ARRAY_STREAM_OPERATORS(int)
OVRA_OPT_ARRAY_STREAM_OPERATORS(short)
OVRA_OPT_ARRAY_STREAM_OPERATORS(boost::uuids::uuid)
OVRA_OPT_ARRAY_STREAM_OPERATORS(bool)
OVRA_OPT_ARRAY_STREAM_OPERATORS(double)
OVRA_OPT_ARRAY_STREAM_OPERATORS(float)

#undef OVRA_OPT_ARRAY_STREAM_OPERATORS

}  // namespace ovra
