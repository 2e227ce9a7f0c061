// Record formats rebuilt from the schema member "s" of record and record-set objects, in the
// array form ([{"n": name, "t": type}, ...]) or the object form of old peers ({name: type}),
// and the key field named by "k".
//
//   void ReadSchema(const ovra::IObjectReader& reader) {
//       ovra::RecordFormat format;
//       ovra::detail::ReadRecordFormatArray(format, *reader[L"s"]);
//       ovra::detail::ReadKeyField(format, *reader[L"k"]);
//   }
//
// Errors are RPCObjectParseException (code -1, logged) unless a type name is unknown, which
// raises the ConversionMap error; field formats appended before an error stay.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "base/records/record_format.h"
#include "base/serialization/object_reader.h"

namespace ovra {

// The formats of one top-level read by their number "f".
using RecordFormatCache = std::unordered_map<long, std::shared_ptr<RecordFormat>>;

namespace detail {

// Each element {"n": name, "t": type description} appends its field format(s).
void ReadRecordFormatArray(RecordFormat& target, const IObjectReader& schema);
// Each member name: type description appends its field format(s).
void ReadRecordFormatObject(RecordFormat& target, const IObjectReader& schema);
// One current-form type description "t" for the field `name`.
void ParseFieldType(RecordFormat& target, const std::wstring& name, const IObjectReader& type);
// The dictionary of a flags (12) or enumeration (14) field, then the field itself.
void ReadFieldDictionary(RecordFormat& target, const IObjectReader& dictionary,
                         const std::wstring& name, FieldType type);
// Marks the named field as the key (its options become bit 2 alone); an unknown name or a
// value that is no scalar is ignored.
void ReadKeyField(RecordFormat& target, const IObjectReader& key);
// A copy of the cached format, or empty when the number is unknown.
std::shared_ptr<RecordFormat> FindFormatByNumber(const RecordFormatCache& cache, long number);
// An empty format under the name, with room for a few fields.
std::shared_ptr<RecordFormat> NewObjectFormat(const wchar_t* name);
// The schema of a record or record-set object in the array form: the format numbered "f"
// earlier in this read (from protocol 6), else a new one named `name` from "s", entered under
// its number; then the key field "k".
std::shared_ptr<RecordFormat> ReadObjectFormat(const IObjectReader& object,
                                               RecordFormatCache& cache, const wchar_t* name);

// "%1%" of the pattern filled with the text, then as ThrowObjectParseError.
[[noreturn]] void ThrowObjectParseErrorFormat(const wchar_t* pattern, const std::wstring& text);
// The message decorated with the thread's action trace, logged, then thrown as
// RPCObjectParseException with code -1.
[[noreturn]] void ThrowTracedObjectParseError(const wchar_t* message);

}  // namespace detail
}  // namespace ovra
