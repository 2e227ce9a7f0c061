#include "base/config/config_text_forms.h"

#include <cwchar>

#include "base/text/char_class.h"
#include "base/text/regexp.h"
#include "base/values/hash_table.h"

namespace ovra::detail {

namespace {

// The numeric readers follow the "C" conventions whatever the thread's locale.
template <class... Out>
int ScanC(const std::wstring& text, const wchar_t* format, Out*... out) {
    LocaleChanger c("C");
    return std::swscanf(text.c_str(), format, out...);
}

// Any failure of the date-time readers means that the text is not of the form.
template <class T, class F>
std::optional<T> Guarded(F&& read) {
    try {
        return read();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<bool> ReadConfigBool(const std::wstring& text) {
    const StringView view(text);
    if (view.iequals(L"да") || view.iequals(L"true")) return true;
    if (view.iequals(L"нет") || view.iequals(L"false")) return false;
    return std::nullopt;
}

std::optional<long> ReadConfigLong(const std::wstring& text) {
    long value = 0;
    if (ScanC(text, L"%ld", &value) != 1) return std::nullopt;
    return value;
}

std::optional<double> ReadConfigDouble(const std::wstring& text) {
    if (text.find(L'.') == std::wstring::npos) return std::nullopt;
    double value = 0;
    if (ScanC(text, L"%lf", &value) != 1) return std::nullopt;
    return value;
}

std::optional<Time> ReadConfigTime(const std::wstring& text) {
    if (text.find(L':') == std::wstring::npos) return std::nullopt;
    int h, m, s;
    if (ScanC(text, L"%02d:%02d:%02d", &h, &m, &s) != 3) return std::nullopt;
    return Guarded<Time>([&] { return Time(text); });
}

std::optional<Date> ReadConfigDate(const std::wstring& text) {
    if (text.size() != 10) return std::nullopt;
    int y, m, d;
    if (ScanC(text, L"%d-%d-%d", &y, &m, &d) != 3) return std::nullopt;
    return Guarded<Date>([&] { return Date(text); });
}

std::optional<DateTime> ReadConfigDateTime(const std::wstring& text) {
    if (text.size() < 17) return std::nullopt;
    int y, m, d, h, mi;
    if (ScanC(text, L"%d-%d-%d %d:%d", &y, &m, &d, &h, &mi) != 5) return std::nullopt;
    return Guarded<DateTime>([&] { return DateTime(text); });
}

std::optional<AnyValue> ReadConfigAnyValue(const std::wstring& text) {
    AnyValue value;
    bool ok = true;
    try {
        if (value.FromString(text, [&](const std::wstring&) { ok = false; }) == AnyValue::NPOS)
            ok = false;
    } catch (const Exception&) {
        ok = false;
    }
    if (!ok) return std::nullopt;
    return value;
}

std::optional<HashTable> ReadConfigHashTable(const std::wstring& text) {
    std::optional<AnyValue> value = ReadConfigAnyValue(text);
    if (!value || value->GetType() != AnyValue::Object) return std::nullopt;
    return value->ObjectRef();
}

std::optional<OptArray<std::wstring>> ReadConfigTextArray(const std::wstring& text) {
    if (text.empty() || text.front() != L'[' || text.back() != L']') return std::nullopt;
    OptArray<std::wstring> result;
    if (text.size() == 2) return result;
    if (text.find(L'"') == std::wstring::npos) return std::nullopt;
    static const RegExp element(L"(\"(([^\"]|(?<=\\\\)\")*)\"|null)");
    StringView rest(text);
    RegExpMatchResult match;
    while (element.Search(rest, match)) {
        const StringView whole = match[0];
        if (whole.size() != 0 && whole[0] == L'n') {
            result.emplace_back(boost::none);
        } else {
            const StringView quoted = match[2];
            std::wstring value;
            value.reserve(quoted.size());
            for (std::size_t i = 0; i < quoted.size(); ++i) {
                if (quoted[i] == L'\\') {
                    if (i + 1 < quoted.size()) value += quoted[++i];
                    continue;
                }
                value += quoted[i];
            }
            result.emplace_back(std::move(value));
        }
        const std::size_t end = static_cast<std::size_t>(match.PositionOf(0)) + whole.size();
        if (end == 0 || end > rest.size()) break;
        rest = rest.substr(end);
    }
    return result;
}

std::optional<OptArray<long>> ReadConfigIntArray(const std::wstring& text) {
    if (text.empty() || text.front() != L'[' || text.back() != L']' ||
        text.find(L'"') != std::wstring::npos)
        return std::nullopt;
    const std::wstring inner = text.substr(1, text.size() - 2);
    OptArray<long> result;
    if (inner.find_first_of(L"0123456789") == std::wstring::npos) return result;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = inner.find(L',', from);
        const std::wstring piece =
            inner.substr(from, comma == std::wstring::npos ? std::wstring::npos : comma - from);
        if (piece.find(L"null") != std::wstring::npos) {
            result.emplace_back(boost::none);
        } else {
            std::optional<long> value = ReadConfigLong(piece);
            if (!value) return std::nullopt;
            result.emplace_back(*value);
        }
        if (comma == std::wstring::npos) break;
        from = comma + 1;
    }
    return result;
}

}  // namespace ovra::detail
