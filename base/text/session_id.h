// Session identifiers: reading their client and user parts, and masking their secret part
// for logs.
//
//   void Log(const std::wstring& sid) {
//       std::wstring logged = ovra::HashSidSecretPart(sid);   // same id, secret part digested
//       uint32_t client = ovra::ClientNumberBySessionId(sid);
//   }
//
// A session id has 39 characters: client id (8 hexadecimal digits), "-", user id (8), "-",
// four digits, "-", and a secret part of 16 digits at positions 23 to 38. The masked form
// keeps positions 0 to 22 and replaces the secret part by the second half of the MD5 digest
// of it, so two log lines about one session can still be matched. Only the length is
// checked here (str_utils::CheckSIDFormat checks the syntax). Nothing here throws.
#pragma once

#include <cstdint>
#include <string>

#include "base/text/string_view.h"

namespace ovra {

// The masked form of a 39-character id; any other text is returned as it is.
std::wstring HashSidSecretPart(const StringView& sid);
std::wstring HashSidSecretPart(const std::wstring& sid);
// Writes the masked form and a NUL (40 characters) to `out` and returns the view of the 39;
// for any other length writes only the NUL and returns an empty view.
StringView HashSidSecretPart(const StringView& sid, wchar_t* out);

// Every occurrence of a 39-character `sid` in `text` replaced by its masked form (searched
// left to right, without overlaps); any other `sid` leaves the text unchanged.
std::wstring HashAllSidsSecretParts(const std::wstring& text, const std::wstring& sid);
void InPlaceHashAllSidsSecretParts(std::wstring& text, const StringView& sid);

// Positions 0-7 and 9-16 of an id of at least 39 characters; empty for shorter texts.
StringView ClientIdBySessionId(const StringView& sid);
StringView UserIdBySessionId(const StringView& sid);
// The same parts read as hexadecimal numbers; 0 for shorter texts and unreadable parts.
uint32_t ClientNumberBySessionId(const StringView& sid);
uint32_t UserNumberBySessionId(const StringView& sid);

namespace detail {

// A hexadecimal number of at most 8 significant digits, optionally after "0x" or "0X".
// Throws ovra::DeStringifyError "Строка \"<text>\" не является числом в HEX-представлении
// и не может быть преобразована в тип <type>".
uint32_t ReadHexUInt32(const StringView& text);

}  // namespace detail
}  // namespace ovra
