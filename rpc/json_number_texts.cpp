// The texts of a parsed document's doubles (NumberTexts of json_rapidjson.h).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cwchar>

#include "base/text/shortest_floating.h"
#include "rpc/json_rapidjson.h"

namespace ovra::rpc::detail {

namespace {

bool IsNumberCharacter(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || c == L'.' || c == L'e' ||
           c == L'E';
}

bool SameNumber(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Walks the doubles under the value in document order, counting them, and gives each entry
// its value when the count reaches its ordinal; false once every entry has one.
template <class Entry>
bool AttachUnder(const JsonValue& value, std::size_t& count, Entry*& next, Entry* end) {
    if (value.IsDouble()) {
        if (next->ordinal == count++) {
            next->value = &value;
            if (++next == end) return false;
        }
    } else if (value.IsObject()) {
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
            if (!AttachUnder(it->value, count, next, end)) return false;
    } else if (value.IsArray()) {
        for (const JsonValue& item : value.GetArray())
            if (!AttachUnder(item, count, next, end)) return false;
    }
    return true;
}

}  // namespace

std::size_t NumberTexts::OwnText(double value, wchar_t* out) {
    return static_cast<std::size_t>(ovra::detail::WriteShortestFloatingPoint(out, value));
}

void NumberTexts::Note(const wchar_t* text, const wchar_t* at, double value) {
    const std::size_t ordinal = doubles_++;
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
    const auto length = static_cast<std::size_t>(end - begin);
    wchar_t own[ovra::detail::kShortestFloatingMax];
    if (length <= ovra::detail::kShortestFloatingMax && OwnText(value, own) == length &&
        std::wmemcmp(own, begin, length) == 0)
        return;
    entries_.push_back({ordinal, nullptr, value, begin, length});
}

void NumberTexts::Attach(const JsonValue& root) {
    if (entries_.empty()) return;
    std::size_t count = 0;
    Entry* next = entries_.data();
    AttachUnder(root, count, next, entries_.data() + entries_.size());
    if (next != entries_.data() + entries_.size()) {
        // The document holds fewer doubles than the parse read: no text can be trusted.
        entries_.clear();
        return;
    }
    Sort();
}

std::wstring_view NumberTexts::Find(const JsonValue& value) const {
    if (entries_.empty() || !value.IsDouble()) return {};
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

std::vector<NumberTexts::Held> NumberTexts::Hold(const JsonValue& object) const {
    std::vector<Held> held;
    if (entries_.empty() || !object.IsObject()) return held;
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        if (Find(it->value).empty()) continue;
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), &it->value,
                                         [](const Entry& entry, const JsonValue* wanted) {
                                             return std::less<>()(entry.value, wanted);
                                         });
        held.push_back({it->name.GetString(), static_cast<std::size_t>(at - entries_.begin())});
    }
    return held;
}

void NumberTexts::Rebind(const JsonValue& object, const std::vector<Held>& held) {
    if (held.empty()) return;
    std::vector<bool> found(held.size(), false);
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (held[i].name != it->name.GetString()) continue;
            entries_[held[i].entry].value = &it->value;
            found[i] = true;
        }
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        if (!found[i]) entries_[held[i].entry].value = nullptr;
    std::erase_if(entries_, [](const Entry& entry) { return entry.value == nullptr; });
    Sort();
}

void NumberTexts::Sort() {
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return std::less<>()(a.value, b.value); });
}

}  // namespace ovra::rpc::detail
