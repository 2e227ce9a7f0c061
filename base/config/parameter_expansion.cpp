#include "base/config/parameter_expansion.h"

#include <locale>
#include <optional>

#include "base/config/cluster_endpoint.h"
#include "base/config/password_map.h"
#include "base/config/secret_masking.h"
#include "base/text/char_class.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/values/any_value.h"

namespace ovra {

namespace {

struct Item {
    std::wstring name;
    std::wstring value;
};

// One item found in a text: its name starts at `begin`, its value ends before `end`.
struct ItemMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    Item item;
};

bool IsBlank(wchar_t c, const std::locale& locale) {
    return std::use_facet<std::ctype<wchar_t>>(locale).is(std::ctype_base::space, c);
}

// Finds the items of a list: a name (characters that are neither blank nor "="), optional
// blanks, "=", then a quoted value ("'", pieces that are a backslash with the character after
// it or anything but a quote or a backslash, "'") or a plain run without blanks and quotes,
// followed by a blank, a line break or the end of the text. The scan never goes back: a name
// is the whole run of name characters from where it starts (a shorter one cannot be followed
// by "="), and a quoted value ends at its first unescaped quote, so each text is read in a
// single pass whatever it holds, where a backtracking pattern takes exponential time on an
// unclosed quote.
class ItemScanner {
public:
    explicit ItemScanner(StringView text) : text_(text), locale_(DefaultLocale()) {}

    // The item whose name starts at `start`, or nothing. A value that opens a quote and never
    // closes it throws ovra::Exception.
    std::optional<ItemMatch> At(std::size_t start) const {
        if (start >= text_.size() || !IsNameChar(text_[start])) return std::nullopt;
        std::size_t p = NameEnd(start);
        const std::size_t nameEnd = p;
        while (p < text_.size() && IsBlank(text_[p], locale_)) ++p;
        if (p >= text_.size() || text_[p] != L'=') return std::nullopt;
        ++p;
        ItemMatch match;
        match.begin = start;
        match.item.name = text_.substr(start, nameEnd - start).to_string();
        if (p < text_.size() && text_[p] == L'\'') {
            const std::size_t close = ClosingQuote(p, match.item.name);
            if (!EndsItem(close + 1)) return std::nullopt;
            match.item.value = text_.substr(p + 1, close - p - 1).to_string();
            match.end = close + 1;
            return match;
        }
        std::size_t q = p;
        while (q < text_.size() && !IsBlank(text_[q], locale_) && text_[q] != L'\'') ++q;
        if (!EndsItem(q)) return std::nullopt;
        match.item.value = text_.substr(p, q - p).to_string();
        match.end = q;
        return match;
    }

    // The leftmost item whose name starts at `from` or later, or nothing.
    std::optional<ItemMatch> Find(std::size_t from) const {
        std::size_t start = from;
        while (start < text_.size()) {
            if (!IsNameChar(text_[start])) {
                ++start;
                continue;
            }
            if (std::optional<ItemMatch> match = At(start)) return match;
            // A name starting later in the same run is followed by the same text and fails
            // the same way.
            start = NameEnd(start);
        }
        return std::nullopt;
    }

private:
    bool IsNameChar(wchar_t c) const { return c != L'=' && !IsBlank(c, locale_); }

    std::size_t NameEnd(std::size_t start) const {
        while (start < text_.size() && IsNameChar(text_[start])) ++start;
        return start;
    }

    // Whether an item may end before `pos`: at the end of the text, a blank or a line break.
    bool EndsItem(std::size_t pos) const {
        if (pos >= text_.size()) return true;
        const wchar_t c = text_[pos];
        return IsBlank(c, locale_) || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\x85' ||
               c == L'\u2028' || c == L'\u2029';
    }

    // The quote that closes the one at `open`.
    std::size_t ClosingQuote(std::size_t open, const std::wstring& name) const {
        for (std::size_t q = open + 1; q < text_.size(); ++q) {
            if (text_[q] == L'\'') return q;
            if (text_[q] == L'\\') ++q;
        }
        throw Exception(Format(L"Не найдена закрывающая кавычка значения элемента \"%1%\"", name));
    }

    StringView text_;
    const std::locale& locale_;
};

// Whether the list text consists of items, each starting right where the previous one (and
// the blanks after it) ended.
bool IsItemList(const std::wstring& list) {
    const std::locale& locale = DefaultLocale();
    const ItemScanner scanner{StringView(list)};
    std::size_t pos = 0;
    while (true) {
        const std::optional<ItemMatch> match = scanner.At(pos);
        if (!match) return false;
        pos = match->end;
        while (pos < list.size() && IsBlank(list[pos], locale)) ++pos;
        if (pos >= list.size()) return true;
    }
}

bool IsJsonObject(const std::wstring& text) {
    std::wstring trimmed = text;
    const std::locale global;
    std::size_t b = 0, e = trimmed.size();
    while (b < e && IsBlank(trimmed[b], global)) ++b;
    while (e > b && IsBlank(trimmed[e - 1], global)) --e;
    trimmed = trimmed.substr(b, e - b);
    AnyValue value;
    bool ok = true;
    if (value.FromString(trimmed, [&](const std::wstring&) { ok = false; }) == AnyValue::NPOS)
        ok = false;
    return ok && value.GetType() == AnyValue::Object;
}

// The item list of a composite value, or nothing when the value is not composite.
std::optional<std::wstring> CompositeList(const std::wstring& value) {
    if (IsJsonObject(value)) return std::nullopt;
    const std::size_t label = value.find(L": ");
    std::wstring list = label == std::wstring::npos ? value : value.substr(label + 2);
    if (!IsItemList(list)) return std::nullopt;
    return list;
}

}  // namespace

void SplitParamStr(std::vector<std::wstring>& out, const std::wstring& text) {
    const ItemScanner scanner{StringView(text)};
    std::size_t pos = 0;
    while (const std::optional<ItemMatch> match = scanner.Find(pos)) {
        out.push_back(match->item.name);
        out.push_back(match->item.value);
        pos = match->end;
    }
}

void ExpandSections(ParameterSet& set) {
    ParameterSet added;
    for (const auto& [name, entry] : set) {
        const auto& [value, type] = entry;
        if (name.find(L"Базовая конфигурация.") != std::wstring::npos) continue;
        if (type != CloudText && type != CloudUntyped) continue;
        if (value.find(L'=') == std::wstring::npos || value.back() == L'=') continue;
        std::optional<std::wstring> list;
        try {
            list = CompositeList(value);
        } catch (...) {
            ErrorMsg(
                Format(L"Exception occured while determining the need of \"%1%\" parameter "
                       L"expansion, parameter value: %2%\nParameter will not be expanded",
                       name, HideSecrets(name, value, type)));
            continue;
        }
        if (!list) continue;
        std::vector<std::wstring> items;
        SplitParamStr(items, *list);
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            if (items[i + 1].empty()) continue;
            added[name + L"." + items[i]] = {items[i + 1], CloudText};
        }
    }
    for (auto& entry : added) set.insert(std::move(entry));
}

void ValidateParams(const ParameterSet& set) {
    std::vector<std::wstring> errors;
    for (const auto& [name, entry] : set) {
        const auto& [value, type] = entry;
        std::vector<std::wstring> messages;
        if (type == CloudCluster) {
            if (!ClusterEndpoint::Parse(StringView(value), &messages, nullptr))
                errors.push_back(
                    Format(L"Ошибки разбора описания кластера в параметре \"%1%\":\n%2%", name,
                           detail::Joined(messages, L";\n")));
        } else if (type == CloudPasswordMap) {
            if (!PasswordMapParse(value, &messages, nullptr))
                errors.push_back(
                    Format(L"Ошибки разбора значения таблицы паролей в параметре \"%1%\":\n%2%",
                           name, detail::Joined(messages, L";\n")));
        }
    }
    if (!errors.empty()) {
        detail::ThrowInternalErrorFormat(L"В параметрах конфигурации обнаружены ошибки:\n%1%",
                                         detail::Joined(errors, L";\n"));
    }
}

}  // namespace ovra
