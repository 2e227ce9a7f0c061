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

// The date-time texts are read in their default forms: "%Y-%m-%d", "%H:%M:%S" with an
// optional fraction of the second, and the two joined by a blank or "T". A text with
// anything else, or with a field out of range, gives nothing.
struct Reader {
    const std::wstring& text;
    std::size_t pos = 0;

    bool AtEnd() const { return pos == text.size(); }
    bool Take(wchar_t c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool Number(int64_t& value, std::size_t maxDigits) {
        std::size_t digits = 0;
        value = 0;
        while (pos < text.size() && digits < maxDigits && text[pos] >= L'0' && text[pos] <= L'9') {
            value = value * 10 + (text[pos] - L'0');
            ++pos;
            ++digits;
        }
        return digits != 0;
    }
    bool Date(int64_t& y, int64_t& m, int64_t& d) {
        return Number(y, 4) && Take(L'-') && Number(m, 2) && Take(L'-') && Number(d, 2);
    }
    // Hours and minutes, then optional seconds and an optional fraction (microseconds).
    bool Time(int64_t& h, int64_t& mi, int64_t& s, int64_t& us) {
        s = 0;
        us = 0;
        if (!(Number(h, 2) && Take(L':') && Number(mi, 2))) return false;
        if (!Take(L':')) return true;
        if (!Number(s, 2)) return false;
        if (!Take(L'.')) return true;
        int64_t scale = 100000;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
            us += (text[pos] - L'0') * scale;
            scale /= 10;
            ++pos;
            ++digits;
        }
        return digits != 0;
    }
};

std::optional<Time> DefaultTimeText(const std::wstring& text) {
    Reader r{text};
    int64_t h, mi, s, us;
    if (!r.Time(h, mi, s, us) || !r.AtEnd() || mi > 59 || s > 59) return std::nullopt;
    return MakeValidTime(h, mi, s, us * 1000);
}

std::optional<Date> DefaultDateText(const std::wstring& text) {
    Reader r{text};
    int64_t y, m, d;
    if (!r.Date(y, m, d) || !r.AtEnd()) return std::nullopt;
    return ovra::Date(y, m, d);
}

std::optional<DateTime> DefaultDateTimeText(const std::wstring& text) {
    Reader r{text};
    int64_t y, m, d, h = 0, mi = 0, s = 0, us = 0;
    if (!r.Date(y, m, d)) return std::nullopt;
    if (!r.AtEnd()) {
        if (!(r.Take(L' ') || r.Take(L'T')) || !r.Time(h, mi, s, us)) return std::nullopt;
    }
    if (!r.AtEnd() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return DateTime(y, m, d, h, mi, s, FractionalSeconds(us));
}

template <class T, class F>
std::optional<T> Guarded(F&& read) {
    try {
        return read();
    } catch (...) {
        // Any failure of the date-time readers means that the text is not of the form.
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
    return Guarded<Time>([&] { return DefaultTimeText(text); });
}

std::optional<Date> ReadConfigDate(const std::wstring& text) {
    if (text.size() != 10) return std::nullopt;
    int y, m, d;
    if (ScanC(text, L"%d-%d-%d", &y, &m, &d) != 3) return std::nullopt;
    return Guarded<Date>([&] { return DefaultDateText(text); });
}

std::optional<DateTime> ReadConfigDateTime(const std::wstring& text) {
    if (text.size() < 17) return std::nullopt;
    int y, m, d, h, mi;
    if (ScanC(text, L"%d-%d-%d %d:%d", &y, &m, &d, &h, &mi) != 5) return std::nullopt;
    return Guarded<DateTime>([&] { return DefaultDateTimeText(text); });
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
