// Parsing JSON text into object readers owned by the caller, from wide text or UTF-8
// bytes, and the well-formedness test.
//
//   std::string bytes = "{\"a\":1}";
//   std::unique_ptr<ovra::IObjectReader> r(
//       ovra::rpc::JsonParseUtf8(bytes.data(), bytes.size(), 0));
//   bool ok = ovra::rpc::IsJsonValid(L"{}");
//
// `protocol` is the protocol version the reader gets when the document has no "protocol"
// member; 0 keeps the default, 1. The caller's text is never changed.
#pragma once

#include <string>

#include "base/serialization/object_reader.h"
#include "base/text/string_view.h"
#include "rpc/json_object_reader.h"

namespace ovra::rpc {

// ParseError "Parse error (offset %1%): %2%" for malformed text.
IObjectReader* JsonParse(const std::wstring& text, int protocol);
IObjectReader* JsonParse(const StringView& text, int protocol);
// A literal or other NUL-terminated text, as `JsonParse(L"{}", 0)` writes it (the two forms
// above would each take it); a null pointer is an internal error (ovra::Exception, logged).
IObjectReader* JsonParse(const wchar_t* text, int protocol);

// A null pointer is an internal error (ovra::Exception, logged); size 0 is an empty text.
// Bytes that are not UTF-8 throw ParseError "Не удалось декодировать JSON-строку из UTF-8";
// malformed JSON throws ParseError (no offset) whose message adds a line
// "Text near error: <up to 50 characters before>(?)<up to 50 characters from the error>".
IObjectReader* JsonParseUtf8(const char* data, unsigned long size, int protocol);

// Whether the text holds exactly one JSON value (it ends at the end of the view or at its
// first NUL character). Never throws for malformed text.
bool IsJsonValid(StringView text);

}  // namespace ovra::rpc
