// Reading JSON-RPC bodies: a request on the server side, a response on the client side.
// The content type chooses the decoding: "multipart" anywhere (at least 9 characters) is a
// multipart body; otherwise a charset parameter of "utf-8" (name and value in any letter
// case, the value quoted or not) is UTF-8, and any other charset, or none, Windows-1251.
//
//   void Dispatch(const ovra::ArrayView<char>& body) {
//       std::wstring method;
//       ovra::AnyValue id;
//       auto request = ovra::rpc::JsonParseRequest(body, L"application/json; charset=utf-8",
//                                                  method, &id);
//       (*request)[L"params"]->IterateObject(   // always an object
//           [&](const ovra::StringView& name, const ovra::IObjectReader& value) { /* ... */ });
//   }
//
// Every failure is an ovra::rpc::ParseError (code -1).
#pragma once

#include <memory>
#include <string>

#include "base/serialization/object_reader.h"
#include "base/text/array_view.h"
#include "base/text/string_view.h"
#include "base/values/any_value.h"

namespace ovra::rpc {

// The method text and, when `id` is not null, the id (null when absent) are written out;
// "params" is made an empty object when it is absent, null or an array.
std::unique_ptr<IObjectReader> JsonParseRequest(const ArrayView<char>& body,
                                                const StringView& content_type,
                                                std::wstring& method, AnyValue* id);

// Sets `is_error` to true when the response has "error" and no "result"; leaves it as it
// was otherwise (callers set it to false first).
std::unique_ptr<IObjectReader> JsonParseResponse(const char* data, unsigned long size,
                                                 StringView content_type, bool& is_error);
// The same over a byte string; the content type is lower-cased first unless
// `already_lower_case`. The caller owns the result.
IObjectReader* JsonParseResponse(const std::string& body, const std::wstring& content_type,
                                 bool& is_error, bool already_lower_case);

}  // namespace ovra::rpc
