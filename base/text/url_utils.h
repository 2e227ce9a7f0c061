// URL and address utilities: percent coding of query and form text, file URIs, slashes,
// the private-subnet test, the session-id syntax check and site- and event-name validation.
//
//   std::string encoded;
//   ovra::str_utils::UrlEncode(std::string("a b"), encoded);         // "a%20b"
//   std::string decoded;
//   bool ok = ovra::str_utils::UrlDecode(std::string("a+b%2F"), decoded);   // "a b/"
//   ovra::str_utils::MakeURIPathFromStd(L"C:\\My Files");            // L"file:///C:/My%20Files"
//
// Encoding copies A-Z, a-z, 0-9 and "-._~" and writes every other byte as "%" and two
// upper-case hexadecimal digits (a space too: never "+"). Decoding turns "+" into a space
// and "%XX" (either case) into a byte, copies the URL-safe characters (letters, digits and
// !#$&'()*,-./:;=?@[]_~) and fails on anything else; after a failure the output is not to
// be used. All functions are thread-safe.
#pragma once

#include <string>

#include "base/text/allocator.h"
#include "base/text/string_view.h"

namespace ovra::str_utils {

// The output string is cleared, then receives the encoded text.
void UrlEncode(const BinaryStringView& data, std::string& out);
void UrlEncode(const BinaryStringView& data, std::wstring& out);
void UrlEncode(const std::string& data, std::string& out);
void UrlEncode(const std::string& data, std::wstring& out);
// The encoded text written at out.start.
void UrlEncode(const BinaryStringView& data, const Allocator<char>& out);
void UrlEncode(const BinaryStringView& data, const Allocator<wchar_t>& out);

// Decoded bytes; the output is cleared first. Wide input is read one character per byte
// (characters above 127 are never URL-safe, so they fail).
bool UrlDecode(const BinaryStringView& text, std::string& out);
bool UrlDecode(const std::string& text, std::string& out);
bool UrlDecode(const StringView& text, std::string& out);
bool UrlDecode(const std::wstring& text, std::string& out);
// Each decoded byte becomes one character of that value (0 to 255): UTF-8 sequences are
// not combined.
bool UrlDecode(const StringView& text, std::wstring& out);
// The decoded bytes written at out.start; nothing is committed on failure.
bool UrlDecode(const BinaryStringView& text, const Allocator<char>& out);
bool UrlDecode(const StringView& text, const Allocator<char>& out);

// "file:///" and the path with "\" turned into "/" and " " into "%20".
std::wstring MakeURIPathFromStd(const std::wstring& path);
// The inverse: the first 8 characters are dropped unchecked, "/" becomes "\" and "%20" a
// space; 8 characters or fewer give an empty path.
std::wstring MakeStdPathFromURI(const std::wstring& uri);
// With `to_backslashes` every "/" becomes "\", otherwise every "\" becomes "/".
std::wstring ReverseSlashesInStr(const std::wstring& text, bool to_backslashes);
// Collapses every run of slashes to one, except the "//" after the scheme's "://".
void UrlRemoveDoubleSlashes(std::wstring& url);

// Whether a dotted IPv4 text starts like an address of 10.0.0.0/8, 172.16.0.0/12,
// 192.168.0.0/16 or 100.64.0.0/10. Only the leading characters are looked at.
bool IsGreySubnetIp(StringView ip);

// 39 characters: hexadecimal groups of 8, 8, 4 and 16 digits joined by "-", the first two
// at most 0x7FFFFFFE. Null is no session id.
bool CheckSIDFormat(const wchar_t* sid);
bool CheckSIDFormat(const char* sid);

// Lower-case the text in place (the library's default locale), then tell whether it is a
// site name (host labels, optional ":port", optional "/"-separated path of the same labels)
// or an event name (two or more dot-separated parts, optional ":" suffix).
bool CheckAndFixSiteName(std::wstring& name);
bool CheckAndFixEventName(std::wstring& name);

// The URL as logs and error texts may show it: user information in the authority (the text
// before an '@' that comes before the first '/' after "://") becomes "***". A text without
// "://" is masked the same way, its authority starting after a leading "scheme:" and any
// slashes and ending at '/', '\\', '?' or '#'. Any text is accepted; one without such user
// information comes back unchanged.
std::wstring HideUrlUserInfo(const std::wstring& url);

}  // namespace ovra::str_utils
