// Base64 between bytes and wide text: the standard alphabet with "=" padding, an optional
// line-break mode (one "\n" after every 72 characters when more follow), and a single-pass
// decoder that skips whitespace and reports the first bad character with its code and
// position.
//
//   std::wstring text = ovra::StrToBase64(std::string("abc"), false);   // L"YWJj"
//   std::string bytes = ovra::Base64ToStr(L"YW Jj");                     // "abc"
//   if (auto b = ovra::TryBase64ToStr(text)) bytes = *b;                 // never throws
//
// Decoding is lenient in one more way: "=" is accepted anywhere and decodes like "A"; only
// in the third and fourth place of a group does it drop bytes. Errors of the throwing forms
// are logged and raised as ovra::Base64Exception (code -1).
#pragma once

#include <boost/optional/optional.hpp>
#include <iosfwd>
#include <string>

#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/text/string_view.h"

namespace ovra {

class Base64Exception : public Exception {
    OVRA_EXCEPTION_CLASS(Base64Exception, Exception)
};

// Characters that encoding n bytes produces: 4 * ceil(n / 3), plus the line feeds between
// lines of 72 characters when asked for. No terminator is counted.
unsigned long BinToBase64RequiredLength(unsigned long n, bool lineBreaks);

// Encodes n bytes into `out`, which holds at least BinToBase64RequiredLength(n, lineBreaks)
// characters; returns the characters written, without a terminator. n = 0 returns 0 and
// looks at no pointer; a null pointer otherwise raises Base64Exception.
unsigned long BinToBase64(wchar_t* out, const char* data, unsigned long n, bool lineBreaks);
unsigned long BinToBase64(char* out, const char* data, unsigned long n, bool lineBreaks);

std::wstring StrToBase64(BinaryStringView bytes, bool lineBreaks);
std::wstring StrToBase64(const std::string& bytes, bool lineBreaks);
// The text is first encoded in the code page, each unencodable character as "?".
std::wstring StrToBase64(StringView text, Encoding::Type encoding, bool lineBreaks);
std::wstring StrToBase64(const std::wstring& text, Encoding::Type encoding, bool lineBreaks);
inline std::wstring StrToBase64(const wchar_t* text, Encoding::Type encoding, bool lineBreaks) {
    return StrToBase64(StringView(text), encoding, lineBreaks);
}

// Decodes into a buffer of at least 3 * (length / 4) bytes; returns the bytes written. A
// null text or a text that is no Base64 raises Base64Exception.
unsigned long Base64ToBin(char* out, const wchar_t* text);
unsigned long Base64ToBin(char* out, const wchar_t* text, unsigned long length);
// Decodes into a stream; a stream that cannot take the bytes raises Base64Exception too.
unsigned long Base64ToBin(std::ostream& out, const wchar_t* text);
unsigned long Base64ToBin(std::ostream& out, const wchar_t* text, unsigned long length);

// The C-string forms of these read up to the terminator.
// Empty for an empty text; a text of whitespace only is an internal error ("Ошибка
// конвертации Base64"); a text that is no Base64 raises Base64Exception.
std::string Base64ToStr(StringView text);
std::string Base64ToStr(const std::wstring& text);
inline std::string Base64ToStr(const wchar_t* text) { return Base64ToStr(StringView(text)); }
// The decoded bytes read in the code page, each undecodable byte as U+FFFD.
std::wstring Base64ToStr(StringView text, Encoding::Type encoding);
std::wstring Base64ToStr(const std::wstring& text, Encoding::Type encoding);
inline std::wstring Base64ToStr(const wchar_t* text, Encoding::Type encoding) {
    return Base64ToStr(StringView(text), encoding);
}

// Never throw (running out of memory ends the process): nothing when the text is no Base64
// or decodes to no byte; an empty text gives an empty value.
boost::optional<std::string> TryBase64ToStr(StringView text) noexcept;
boost::optional<std::string> TryBase64ToStr(const std::wstring& text) noexcept;
inline boost::optional<std::string> TryBase64ToStr(const wchar_t* text) noexcept {
    return TryBase64ToStr(StringView(text));
}
boost::optional<std::wstring> TryBase64ToStr(StringView text, Encoding::Type encoding) noexcept;
boost::optional<std::wstring> TryBase64ToStr(const std::wstring& text,
                                             Encoding::Type encoding) noexcept;
inline boost::optional<std::wstring> TryBase64ToStr(const wchar_t* text,
                                                    Encoding::Type encoding) noexcept {
    return TryBase64ToStr(StringView(text), encoding);
}

// Whether the text decodes without error; false for a null pointer. Never throws.
bool IsBase64Valid(const wchar_t* text, unsigned long length) noexcept;

namespace detail {

// Logs the message, then throws Base64Exception(code, message, rk(INTERNAL_SERVER_ERROR_MSG)).
[[noreturn]] void ThrowBase64Exception(int code, StringView message);
[[noreturn]] void ThrowBase64Exception(const wchar_t* message);

// Where the decoder delivers its bytes and reports its first error. OnError returns to the
// decoder unless it throws; the decoder then stops.
class IWriter {
public:
    virtual void Put(char byte) = 0;
    virtual void OnError(StringView message) = 0;

protected:
    ~IWriter() = default;
};

// The decoder behind every decoding entry: returns the bytes written, also after an error.
unsigned long Base64Decode(const wchar_t* text, unsigned long length, IWriter& writer);

}  // namespace detail
}  // namespace ovra
