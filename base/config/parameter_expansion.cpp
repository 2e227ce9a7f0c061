#include "base/config/parameter_expansion.h"

#include <locale>

#include "base/config/cluster_endpoint.h"
#include "base/config/password_map.h"
#include "base/config/secret_masking.h"
#include "base/text/char_class.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/regexp.h"
#include "base/values/any_value.h"

namespace ovra {

namespace {

// name, optional blanks, "=", then a quoted value (pieces of an escaped character or of
// anything but a quote or a backslash) or a plain run without blanks and quotes, followed by
// a blank or the end of the text.
const RegExp& ItemPattern() {
    static const RegExp pattern(L"([^\\s=]+)\\s*=(?:'(\\\\.|[^'\\\\]+)*'|([^\\s']*))(?=(?:\\s|$))");
    return pattern;
}

[[maybe_unused]] const RegExp& g_itemPatternAtLoad = ItemPattern();

struct Item {
    std::wstring name;
    std::wstring value;
};

// The item of a match: for a quoted value the whole text between the quotes.
Item ItemOf(const RegExpMatchResult& match) {
    Item item{match[1].to_string(), std::wstring()};
    if (match.Matched(3)) {
        item.value = match[3].to_string();
        return item;
    }
    const StringView whole = match[0];
    const std::size_t open = whole.find(L"=") + 1;  // the quote follows the "=" directly
    if (open < whole.size() && whole[open] == L'\'' && whole.size() >= open + 2)
        item.value = whole.substr(open + 1, whole.size() - open - 2).to_string();
    return item;
}

bool IsBlank(wchar_t c, const std::locale& locale) {
    return std::use_facet<std::ctype<wchar_t>>(locale).is(std::ctype_base::space, c);
}

// Whether the list text consists of items, each starting right where the previous one (and
// the blanks after it) ended.
bool IsItemList(const std::wstring& list) {
    const std::locale& locale = DefaultLocale();
    StringView rest(list);
    RegExpMatchResult match;
    while (true) {
        if (!ItemPattern().Search(rest, match, RegExp::MATCH_CONTINUOUS) ||
            match.PositionOf(0) != 0)
            return false;
        std::size_t pos = match.LengthOf(0);
        while (pos < rest.size() && IsBlank(rest[pos], locale)) ++pos;
        if (pos >= rest.size()) return true;
        if (match.LengthOf(0) == 0) return false;
        rest = rest.substr(pos);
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
    StringView rest(text);
    RegExpMatchResult match;
    while (ItemPattern().Search(rest, match)) {
        const Item item = ItemOf(match);
        out.push_back(item.name);
        out.push_back(item.value);
        const std::size_t end = static_cast<std::size_t>(match.PositionOf(0)) + match.LengthOf(0);
        if (end == 0 || end > rest.size()) break;
        rest = rest.substr(end);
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
