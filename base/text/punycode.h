// Punycode (RFC 3492) of one label, and the ASCII form of a host name with non-ASCII labels.
//
//   std::wstring label = ovra::Punycode(L"bücher");              // L"bcher-kva"
//   std::wstring host = ovra::ConvertAddressToIdn(L"дом.сад");   // L"xn--d1aqf.xn--80ai1b"
//
// No case folding or Unicode mapping is done: a capital letter is encoded as it stands, so
// callers that need the canonical form lower-case the name first. Thread-safe.
#pragma once

#include <string>

#include "base/text/allocator.h"
#include "base/text/exception.h"
#include "base/text/string_view.h"

namespace ovra {

// A label could not be encoded: a high surrogate (U+D800..U+DBFF), a value outside
// 0..U+10FFFF, an output over 256 characters, or an arithmetic overflow.
class PunycodeException : public Exception {
    OVRA_EXCEPTION_CLASS(PunycodeException, Exception)
};

// The Punycode form of the text, appended after what `out` holds (a nested writer: out.start
// is restored); the view covers the written characters. Basic code points come first in
// their own case, then "-" (only when there were any), then the encoded rest in lower-case
// digits. At most 256 characters. Logs and throws PunycodeException
// "Failed to convert '<text>' to punycode".
StringView Punycode(const Allocator<wchar_t>& out, StringView text);
std::wstring Punycode(StringView text);

// The host name with every label holding a character of U+0080 or above replaced by "xn--"
// and its Punycode form, written at out.start. The text is split at every "." only (empty
// labels and a final dot are kept; ports and paths are not recognised). Throws
// PunycodeException naming the failing label.
StringView ConvertAddressToIdn(const Allocator<wchar_t>& out, StringView address);
std::wstring ConvertAddressToIdn(StringView address);

}  // namespace ovra
