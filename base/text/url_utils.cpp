/*
 * Percent-codes and decodes text, and applies small syntax rules to URLs, file paths, IPv4 texts,
 * session ids and names. The public coding overloads are thin: string outputs are cleared and
 * wrapped in a StlContainerAllocator, then all forms share one Encode or Decode template. That
 * template writes into room reserved for the worst case, and out.end is then set to the length
 * really written. The percent table and the two name patterns are built once and only read
 * afterwards.
 */
#include "base/text/url_utils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwctype>
#include <locale>

#include "base/text/char_class.h"
#include "base/text/regexp.h"

namespace ovra::str_utils {

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Neither '%' nor '+' is listed, because Decode handles both before asking here. The limit of 127
// keeps a wide character from being cut down to a byte that looks acceptable.
bool IsUrlSafe(uint32_t c) {
    if (c > 127) return false;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case ',':
        case '-':
        case '.':
        case '/':
        case ':':
        case ';':
        case '=':
        case '?':
        case '[':
        case ']':
        case '_':
        case '~':
        case '@':
            return true;
        default:
            return false;
    }
}

// "%00" to "%FF", built once.
struct PercentTable {
    std::array<std::array<char, 3>, 256> forms;
    constexpr PercentTable() : forms() {
        constexpr char kDigits[] = "0123456789ABCDEF";
        // The high four bits pick the first digit and the low four the second: 0x2F gives
        // kDigits[2] and kDigits[15], so "%2F".
        for (int i = 0; i < 256; ++i) forms[i] = {'%', kDigits[i >> 4], kDigits[i & 15]};
    }
};
constexpr PercentTable kPercent;

// Encodes into `dst` (room for three units per byte); returns the units written.
template <class C>
uint64_t Encode(const BinaryStringView& data, C* dst) {
    C* p = dst;
    for (char ch : data) {
        // Where char is signed, a byte such as 0xD0 is negative and could not index the table.
        const unsigned char b = static_cast<unsigned char>(ch);
        if (IsUnreserved(b)) {
            *p++ = static_cast<C>(b);
        } else {
            for (char f : kPercent.forms[b]) *p++ = static_cast<C>(f);
        }
    }
    return static_cast<uint64_t>(p - dst);
}

template <class C>
void EncodeInto(const BinaryStringView& data, const Allocator<C>& out) {
    detail::AllocatorRef hold(out);
    // Three units per byte is the worst case, a text made only of escapes. "a b" reserves 9 units
    // and fills 5, so the end is moved back to the written length.
    C* dst = detail::WriteUninitialized(out, data.size() * 3);
    out.end = out.start + Encode(data, dst);
}

template <class S>
void EncodeString(const BinaryStringView& data, S& out) {
    // The allocator adds behind what the container already holds, so old content has to go first.
    out.clear();
    EncodeInto(data, StlContainerAllocator<S>(out));
}

// Widens a character without sign extension: the narrow byte 0xD0 becomes 208, not 0xFFFFFFD0, so
// range checks treat narrow and wide input alike.
template <class C>
uint32_t Code(C c) {
    if constexpr (sizeof(C) == 1) {
        return static_cast<unsigned char>(c);
    } else {
        return static_cast<uint32_t>(c);
    }
}

// Decodes into `dst` (room for one unit per input character); -1 on failure.
template <class In, class Out>
int64_t Decode(const In* text, uint64_t size, Out* dst) {
    Out* p = dst;
    for (uint64_t i = 0; i < size; ++i) {
        const uint32_t c = Code(text[i]);
        if (c == '+') {
            *p++ = static_cast<Out>(' ');
        } else if (c == '%') {
            // An escape needs three characters from i on. In "ab%4" the '%' is at 2 of 4, which
            // leaves 2, so decoding fails before reading past the end. The subtraction cannot wrap
            // because i is below size.
            if (size - i < 3) return -1;
            const int high = detail::HexDigitValue(Code(text[i + 1]));
            const int low = detail::HexDigitValue(Code(text[i + 2]));
            if (high < 0 || low < 0) return -1;
            *p++ = static_cast<Out>(static_cast<unsigned char>(high * 16 + low));
            // Skips the two digits; the loop's own increment steps over the '%'.
            i += 2;
        } else if (IsUrlSafe(c)) {
            *p++ = static_cast<Out>(static_cast<unsigned char>(c));
        } else {
            return -1;
        }
    }
    return p - dst;
}

template <class In, class Out>
bool DecodeInto(const In* text, uint64_t size, const Allocator<Out>& out) {
    detail::AllocatorRef hold(out);
    // Decoding never lengthens a text, so one unit per input character is enough; the extra one
    // keeps the request above zero for empty input.
    Out* dst = detail::WriteUninitialized(out, size + 1);
    const int64_t n = Decode(text, size, dst);
    if (n < 0) {
        out.end = out.start;  // commit nothing
        return false;
    }
    out.end = out.start + static_cast<uint64_t>(n);
    return true;
}

template <class In, class S>
bool DecodeString(const In* text, uint64_t size, S& out) {
    out.clear();
    return DecodeInto(text, size, StlContainerAllocator<S>(out));
}

bool IsHex(uint32_t c) { return detail::HexDigitValue(c) >= 0; }

// Checks the bound itself, as Char does, so callers may probe fixed positions in a text of any
// length.
bool Digit(StringView s, uint64_t i) {
    return i < s.size() && s.data()[i] >= L'0' && s.data()[i] <= L'9';
}
bool Char(StringView s, uint64_t i, wchar_t c) { return i < s.size() && s.data()[i] == c; }
// Reads two decimal digits as a number from 0 to 99 ("31" gives 31), or returns -1 if either is
// missing or not a digit.
int TwoHexDigits(StringView s, uint64_t i) {
    if (!Digit(s, i) || !Digit(s, i + 1)) return -1;
    return (s.data()[i] - L'0') * 10 + (s.data()[i + 1] - L'0');
}

template <class C>
bool CheckSid(const C* sid) {
    if (!sid) return false;
    // Counting stops at 40, so an overlong text is rejected without being read to its end. The
    // required 39 is 36 digits and 3 hyphens.
    uint64_t length = 0;
    while (sid[length] && length <= 39) ++length;
    if (length != 39) return false;
    constexpr uint64_t kGroupLengths[4] = {8, 8, 4, 16};
    uint64_t group = 0;
    uint64_t in_group = 0;
    uint64_t numbers[2] = {0, 0};
    for (uint64_t i = 0; i < 39; ++i) {
        const uint32_t c = Code(sid[i]);
        if (c == '-') {
            // A hyphen may only close a full group. Refusing the fourth hyphen also keeps `group`
            // a valid index into kGroupLengths.
            if (in_group != kGroupLengths[group] || ++group == 4) return false;
            in_group = 0;
            continue;
        }
        if (!IsHex(c)) return false;
        if (++in_group > kGroupLengths[group]) return false;
        // Only the first two groups have a numeric limit. Their 8 digits at most need 32 bits, so
        // the sum cannot overflow.
        if (group < 2)
            numbers[group] = numbers[group] * 16 + static_cast<uint64_t>(detail::HexDigitValue(c));
    }
    return group == 3 && in_group == 16 && numbers[0] <= 0x7FFFFFFE && numbers[1] <= 0x7FFFFFFE;
}

// The name stays lower-cased even when it does not match. Lowering comes first because the
// patterns list only lower-case letters.
bool LowerAndMatch(std::wstring& name, const RegExp& pattern) {
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(DefaultLocale());
    for (wchar_t& c : name) c = ctype.tolower(c);
    return pattern.Matches(name);
}

// Each label starts and ends with a letter or digit, so "bad-.com" and "a..b" fail; a colon needs
// at least one digit after it, so "host:" fails too.
const RegExp& SiteNamePattern() {
    static const RegExp pattern(
        LR"(^(?:[a-z0-9]|[a-z0-9][a-z0-9\-]*[a-z0-9])(?:\.(?:[a-z0-9]|[a-z0-9][a-z0-9\-]*[a-z0-9]))*(?:\:[0-9]+)?(?:\/(?:[a-z0-9]|[a-z0-9][a-z0-9\-]*[a-z0-9]))*$)");
    return pattern;
}

// The first part needs two characters and later parts only one: "ab.c" matches, "a.b" does not.
const RegExp& EventNamePattern() {
    static const RegExp pattern(
        LR"(^[a-z0-9][a-z0-9_\-]+(?:\.[a-z0-9][a-z0-9_\-]*)+(?:\:[a-z0-9$_\.\-\$]+)?$)");
    return pattern;
}

}  // namespace

void UrlEncode(const BinaryStringView& data, std::string& out) { EncodeString(data, out); }
void UrlEncode(const BinaryStringView& data, std::wstring& out) { EncodeString(data, out); }
void UrlEncode(const std::string& data, std::string& out) {
    EncodeString(BinaryStringView(data), out);
}
void UrlEncode(const std::string& data, std::wstring& out) {
    EncodeString(BinaryStringView(data), out);
}
void UrlEncode(const BinaryStringView& data, const Allocator<char>& out) { EncodeInto(data, out); }
void UrlEncode(const BinaryStringView& data, const Allocator<wchar_t>& out) {
    EncodeInto(data, out);
}

bool UrlDecode(const BinaryStringView& text, std::string& out) {
    return DecodeString(text.data(), text.size(), out);
}
bool UrlDecode(const std::string& text, std::string& out) {
    return DecodeString(text.data(), text.size(), out);
}
bool UrlDecode(const StringView& text, std::string& out) {
    return DecodeString(text.data(), text.size(), out);
}
bool UrlDecode(const std::wstring& text, std::string& out) {
    return DecodeString(text.data(), text.size(), out);
}
bool UrlDecode(const StringView& text, std::wstring& out) {
    return DecodeString(text.data(), text.size(), out);
}
bool UrlDecode(const BinaryStringView& text, const Allocator<char>& out) {
    return DecodeInto(text.data(), text.size(), out);
}
bool UrlDecode(const StringView& text, const Allocator<char>& out) {
    return DecodeInto(text.data(), text.size(), out);
}

std::wstring MakeURIPathFromStd(const std::wstring& path) {
    std::wstring uri = L"file:///";
    // A lower bound only: each space grows to three characters, and the string then reallocates as
    // needed.
    uri.reserve(uri.size() + path.size());
    for (wchar_t c : path) {
        if (c == L'\\') {
            uri.push_back(L'/');
        } else if (c == L' ') {
            uri.append(L"%20");
        } else {
            uri.push_back(c);
        }
    }
    return uri;
}

std::wstring MakeStdPathFromURI(const std::wstring& uri) {
    std::wstring path;
    if (uri.size() <= 8) return path;
    path.reserve(uri.size() - 8);
    for (size_t i = 8; i < uri.size(); ++i) {
        if (uri[i] == L'/') {
            path.push_back(L'\\');
        } else if (uri.compare(i, 3, L"%20") == 0) {
            path.push_back(L' ');
            i += 2;
        } else {
            path.push_back(uri[i]);
        }
    }
    return path;
}

std::wstring ReverseSlashesInStr(const std::wstring& text, bool to_backslashes) {
    std::wstring result = text;
    const wchar_t from = to_backslashes ? L'/' : L'\\';
    const wchar_t to = to_backslashes ? L'\\' : L'/';
    for (wchar_t& c : result)
        if (c == from) c = to;
    return result;
}

void UrlRemoveDoubleSlashes(std::wstring& url) {
    const size_t scheme = url.find(L"://");
    // The search starts behind "://" to spare the scheme's own slashes. Erasing one slash and
    // searching again from the same place shrinks longer runs too: "a///b" becomes "a//b", then
    // "a/b".
    size_t at = scheme == std::wstring::npos ? 0 : scheme + 3;
    while ((at = url.find(L"//", at)) != std::wstring::npos) url.erase(at, 1);
}

bool IsGreySubnetIp(StringView ip) {
    if (Char(ip, 0, L'1') && Char(ip, 1, L'0') && Char(ip, 2, L'.')) return true;  // 10.
    if (Char(ip, 0, L'1') && Char(ip, 1, L'7') && Char(ip, 2, L'2')) {             // 172.16-31.
        const int second = TwoHexDigits(ip, 4);
        return second >= 16 && second <= 31 && Char(ip, 6, L'.');
    }
    if (Char(ip, 0, L'1') && Char(ip, 1, L'9') && Char(ip, 2, L'2'))  // 192.168
        return Char(ip, 4, L'1') && Char(ip, 5, L'6') && Char(ip, 6, L'8');
    if (Char(ip, 0, L'1') && Char(ip, 1, L'0') && Char(ip, 2, L'0')) {  // 100.64-127
        const int second = TwoHexDigits(ip, 4);
        if (second >= 64 && Char(ip, 6, L'.')) return true;
        if (Char(ip, 4, L'1') && Digit(ip, 6)) {
            const int tail = TwoHexDigits(ip, 5);
            return tail >= 0 && tail <= 27;
        }
    }
    return false;
}

bool CheckSIDFormat(const wchar_t* sid) { return CheckSid(sid); }
bool CheckSIDFormat(const char* sid) { return CheckSid(sid); }

bool CheckAndFixSiteName(std::wstring& name) { return LowerAndMatch(name, SiteNamePattern()); }
bool CheckAndFixEventName(std::wstring& name) { return LowerAndMatch(name, EventNamePattern()); }

std::wstring HideUrlUserInfo(const std::wstring& url) {
    std::size_t authority;
    std::size_t end;
    const auto separator = url.find(L"://");
    if (separator != std::wstring::npos) {
        authority = separator + 3;
        end = url.find(L'/', authority);
    } else {
        // A malformed URL ("http:/user:pw@host/", "user:pw@host") is shown in error texts
        // just the same: its authority starts after a leading "scheme:" and any slashes.
        const auto colon = url.find(L':');
        const bool scheme = colon != std::wstring::npos && colon > 0 &&
                            std::all_of(url.begin(), url.begin() + colon, [](wchar_t c) {
                                return std::iswalnum(c) || c == L'+' || c == L'-' || c == L'.';
                            });
        authority = scheme ? url.find_first_not_of(L"/\\", colon + 1) : 0;
        // Only slashes, or nothing, follow the scheme, so there is no authority to mask.
        if (authority == std::wstring::npos) return url;
        end = url.find_first_of(L"/\\?#", authority);
    }
    // The last '@' of the authority: a password may itself hold an '@'.
    const auto at = url.rfind(L'@', end == std::wstring::npos ? std::wstring::npos : end);
    // The backward search can run past the start of the authority; an '@' found there is not part
    // of it.
    if (at == std::wstring::npos || at < authority) return url;
    return url.substr(0, authority) + L"***" + url.substr(at);
}

}  // namespace ovra::str_utils
