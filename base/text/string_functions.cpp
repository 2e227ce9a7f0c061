/*
 * Converts case, strips or adds surrounding quotes, and drains byte streams. The in-place case
 * functions do the work and the copying forms pass through them, while the quote functions work on
 * views and copy only for a string result.
 */
#include "base/text/string_functions.h"

#include "base/text/char_class.h"

namespace ovra {

void ToLower(std::wstring& s) { to_lower(s.data(), s.size()); }

void ToUpper(std::wstring& s) { to_upper(s.data(), s.size()); }

// The parameter is already the caller's copy, so it is changed in place and moved out.
std::wstring ToLowerCopy(std::wstring s) {
    ToLower(s);
    return s;
}

std::wstring ToUpperCopy(std::wstring s) {
    ToUpper(s);
    return s;
}

std::wstring ToLower(StringView s) { return ToLowerCopy(s.to_string()); }

std::wstring ToUpper(StringView s) { return ToUpperCopy(s.to_string()); }

StringView RemoveQuotes(StringView text) {
    // A lone quote is both first and last character; without the size test, size() - 2 would wrap
    // around.
    if (text.size() > 1 && text.data()[0] == L'"' && text.data()[text.size() - 1] == L'"')
        return StringView(text.data() + 1, text.size() - 2);
    return text;
}

std::wstring RemoveQuotes(const std::wstring& text) {
    return RemoveQuotes(StringView(text)).to_string();
}

std::wstring EnsureQuotes(StringView text) {
    // Must come first: the tests below read the first and last characters.
    if (text.empty()) return L"\"\"";
    std::wstring result;
    result.reserve(text.size() + 2);
    if (text.data()[0] != L'"') result.push_back(L'"');
    result.append(text.data(), text.size());
    if (text.data()[text.size() - 1] != L'"') result.push_back(L'"');
    return result;
}

std::wstring EnsureQuotes(const std::wstring& text) { return EnsureQuotes(StringView(text)); }

std::istream& ReadAllFromStreamIntoString(std::istream& in, std::string& out) {
    out.clear();
    char block[4096];
    for (;;) {
        in.read(block, sizeof(block));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        out.append(block, static_cast<size_t>(got));
    }
    // A short last read sets eofbit and failbit, so the next read delivers 0 bytes and ends the
    // loop; clearing them leaves the stream usable.
    in.clear();
    return in;
}

}  // namespace ovra
