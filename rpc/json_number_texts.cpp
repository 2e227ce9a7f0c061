// The texts of a parsed document's doubles (NumberTexts of json_rapidjson.h).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cwchar>

#include "rpc/json_rapidjson.h"

namespace ovra::rpc::detail {

namespace {

bool IsNumberCharacter(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || c == L'.' || c == L'e' ||
           c == L'E';
}

// The doubles under the value, in document order.
void CollectDoubles(const JsonValue& value, std::vector<const JsonValue*>& doubles) {
    if (value.IsDouble()) {
        doubles.push_back(&value);
    } else if (value.IsObject()) {
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
            CollectDoubles(it->value, doubles);
    } else if (value.IsArray()) {
        for (const JsonValue& item : value.GetArray()) CollectDoubles(item, doubles);
    }
}

bool SameNumber(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

void NumberTexts::Note(const wchar_t* text, const wchar_t* at, double value) {
    // Parsing in place leaves a number's characters as they were. The parser's stream stands
    // at the number's start (RapidJSON reads it through a copy of the stream) or just after
    // it, where a character that no number holds follows.
    const wchar_t* begin = at;
    const wchar_t* end = at;
    if (IsNumberCharacter(*at)) {
        while (IsNumberCharacter(*end)) ++end;
    } else {
        while (begin > text && IsNumberCharacter(begin[-1])) --begin;
    }
    entries_.push_back({nullptr, value, begin, static_cast<std::size_t>(end - begin)});
}

void NumberTexts::Attach(const JsonValue& root) {
    if (entries_.empty()) return;
    std::vector<const JsonValue*> doubles;
    doubles.reserve(entries_.size());
    CollectDoubles(root, doubles);
    if (doubles.size() != entries_.size()) {
        entries_.clear();
        return;
    }
    for (std::size_t i = 0; i < doubles.size(); ++i) entries_[i].value = doubles[i];
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return std::less<>()(a.value, b.value); });
}

std::wstring_view NumberTexts::Find(const JsonValue& value) const {
    if (!value.IsDouble()) return {};
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), &value,
                                     [](const Entry& entry, const JsonValue* wanted) {
                                         return std::less<>()(entry.value, wanted);
                                     });
    // The number is compared too: a value moved after the parse, into a place that a double
    // held before, keeps its own text out of reach rather than taking another's.
    if (at == entries_.end() || at->value != &value || !SameNumber(at->number, value.GetDouble()))
        return {};
    return std::wstring_view(at->text, at->length);
}

}  // namespace ovra::rpc::detail
