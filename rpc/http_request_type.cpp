/*
 * Turns the text of an HTTP method into its enum value through one fixed table. The wide overload
 * narrows its text to ASCII bytes and passes them to the byte overload, which does the lookup and
 * throws DeStringifyError for an unknown name.
 */
#include "rpc/http_request_type.h"

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text/format.h"

namespace ovra {

namespace {

// Built on the first call and then shared. The string_view keys do not own their text; they may
// point to literals because these last as long as the program.
const std::unordered_map<std::string_view, HttpRequestType>& MethodNames() {
    static const std::unordered_map<std::string_view, HttpRequestType> names = {
        {"POST", HttpRequestType::POST},       {"GET", HttpRequestType::GET},
        {"OPTIONS", HttpRequestType::OPTIONS}, {"HEAD", HttpRequestType::HEAD},
        {"PUT", HttpRequestType::PUT},         {"DELETE", HttpRequestType::DELETE},
        {"LOCK", HttpRequestType::LOCK},       {"PROPFIND", HttpRequestType::PROPFIND},
        {"TRACE", HttpRequestType::TRACE},     {"PATCH", HttpRequestType::PATCH},
        {"REPORT", HttpRequestType::REPORT},   {"PROPPATCH", HttpRequestType::PROPPATCH},
        {"MKCOL", HttpRequestType::MKCOL},     {"MKCALENDAR", HttpRequestType::MKCALENDAR},
        {"UNLOCK", HttpRequestType::UNLOCK},
    };
    return names;
}

}  // namespace

HttpRequestType DeStringify<HttpRequestType, void>::FromString(const BinaryStringView& text) {
    const std::string_view name(text.data(), text.size());
    const auto& names = MethodNames();
    // The whole name must match, including case: "get" is not found.
    const auto found = names.find(name);
    if (found != names.end()) return found->second;
    std::wstring shown;
    // Going through unsigned char keeps bytes above 127 from turning negative where char is
    // signed: D0 is shown as U+00D0.
    for (const char c : name) shown.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    throw DeStringifyError(Format(L"Unknown HTTP method: \"%1%\"", shown));
}

HttpRequestType DeStringify<HttpRequestType, void>::FromString(const StringView& text) {
    constexpr std::size_t kMaxLength = 31;
    char bytes[kMaxLength];
    std::size_t length = 0;
    // Longer text is cut at 31 characters, which cannot create a match, as the longest name,
    // MKCALENDAR, has 10.
    for (; length < kMaxLength && length < text.size(); ++length) {
        const wchar_t c = text.data()[length];
        if (c == L'\0') break;
        // No known name contains a space, so a character outside ASCII makes the lookup fail
        // instead of being narrowed to some letter.
        bytes[length] = static_cast<unsigned>(c) > 127 ? ' ' : static_cast<char>(c);
    }
    return FromString(BinaryStringView(bytes, length));
}

}  // namespace ovra
