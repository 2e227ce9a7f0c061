// ovra::Serialization<ovra::IField>: the value element of one field, written by the field's
// type (record_writer.cpp), and one value read into an existing field (field_value_reader.cpp).
//
//   #include "base/records/record.h"
//   void ReadPrice(const ovra::IObjectReader& reader, ovra::Record& record) {
//       ovra::Serialization<ovra::IField>::Read(*reader[L"Цена"], record[L"Цена"]);
//   }
//
// Reading: a null value makes a nullable field null and gives a not-nullable one its format's
// default. Any ovra::Exception met while a value is read or stored is rethrown as
// RPCObjectParseException (logged) whose message names the field:
//
//  Unable to parse value of field "Цена" due to the following error:
//  >> <the original message, each further line also prefixed with ">> ">
//
// Values are read completely before they are stored, so a failure leaves the field as it was.
#pragma once

#include "base/fields/ifield.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/serialization.h"

namespace ovra {

template <>
struct Serialization<IField> {
    // The value element alone (nested records included), with a numbering of its own.
    static void Write(IObjectWriter& writer, const IField& field);
    static void Read(const IObjectReader& reader, IField& field);
};

namespace detail {

// Logs and throws RPCObjectParseException with the field-naming message around `error`.
[[noreturn]] void RethrowFieldParseError(const std::wstring& fieldName, const Exception& error);

}  // namespace detail
}  // namespace ovra
