// The texts of a parsed document's doubles (NumberTexts of json_rapidjson.h).
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cwchar>

#include "base/text/shortest_floating.h"
#include "rpc/json_rapidjson.h"

namespace ovra::rpc::detail {

namespace {

bool SameNumber(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The parts of a number's text, read in one pass from its first character to the first
// character that no number holds.
struct NumberForm {
    const wchar_t* end = nullptr;
    bool negative = false;
    bool exponent = false;
    std::size_t wholeDigits = 0;
    std::size_t fractionDigits = 0;
    // Zeros that open the fraction of "0.": they come before the first significant digit.
    std::size_t leadingZeros = 0;
    // The digits before and after the point as one integer (meaningful up to 19 digits).
    std::uint64_t digits = 0;
    // Those digits from the first that is not zero on.
    std::size_t significant = 0;
};

NumberForm ReadForm(const wchar_t* p) {
    NumberForm form;
    form.negative = *p == L'-';
    if (form.negative) ++p;
    bool started = false;  // by a digit that is not zero
    const auto digit = [&](wchar_t c) {
        started = started || c != L'0';
        form.significant += started;
        form.digits = form.digits * 10 + static_cast<std::uint64_t>(c - L'0');
    };
    const wchar_t* const whole = p;
    for (; IsDigit(*p); ++p) digit(*p);
    form.wholeDigits = static_cast<std::size_t>(p - whole);
    if (*p == L'.') {
        const wchar_t* const fraction = ++p;
        for (; IsDigit(*p); ++p) {
            if (!started && *p == L'0') ++form.leadingZeros;
            digit(*p);
        }
        form.fractionDigits = static_cast<std::size_t>(p - fraction);
    }
    if (*p == L'e' || *p == L'E') {
        form.exponent = true;
        ++p;
        if (*p == L'+' || *p == L'-') ++p;
        while (IsDigit(*p)) ++p;
    }
    form.end = p;
    return form;
}

// The significant digits of a positional text ("-d.ddd", "0.00ddd", "ddd.0": the form of
// a double's own text from 1e-4 to below 1e15) and the place of the first one, as a power
// of ten; not positional (none) for any other text.
struct Positional {
    bool positional = false;
    std::size_t significant = 0;
    int first = 0;
};

Positional ReadPositional(const wchar_t* begin, const NumberForm& form) {
    constexpr std::size_t kMostWholeDigits = 15;
    Positional p;
    if (form.exponent || form.fractionDigits == 0 || form.wholeDigits == 0 ||
        form.wholeDigits > kMostWholeDigits)
        return p;
    const wchar_t* const whole = begin + (form.negative ? 1 : 0);
    const bool lastIsZero = form.end[-1] == L'0';
    if (*whole == L'0') {
        // "0.ddd": at most three zeros before the first digit, as its own text has them.
        if (form.wholeDigits != 1 || form.leadingZeros > 3 ||
            form.leadingZeros == form.fractionDigits || lastIsZero)
            return p;
        p.significant = form.fractionDigits - form.leadingZeros;
        p.first = -static_cast<int>(form.leadingZeros) - 1;
    } else if (lastIsZero) {
        // "ddd.0", a whole number, is its own text; other zeros that end a fraction are not.
        if (form.fractionDigits != 1) return p;
        p.significant = form.wholeDigits;
        p.first = static_cast<int>(form.wholeDigits) - 1;
    } else {
        p.significant = form.wholeDigits + form.fractionDigits;
        p.first = static_cast<int>(form.wholeDigits) - 1;
    }
    p.positional = true;
    return p;
}

// Digits that a double always tells apart: a text of at most so many is the only one of so
// few digits that reads as its double, so they are the double's shortest.
constexpr std::size_t kSureDigits = 15;

// Whether a positional text of at most kSureDigits digits reads as the double: its integer of
// digits divided by a power of ten that a double holds exactly, one division, which rounds as
// a parse must. Then it is the double's own text.
bool SurelyOwn(const NumberForm& form, const Positional& p, double value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    if (!p.positional || p.significant > kSureDigits) return false;
    const double magnitude = static_cast<double>(form.digits) / kPowers[form.fractionDigits];
    return SameNumber(form.negative ? -magnitude : magnitude, value);
}

// Whether a positional text is the double's own text, by the double's shortest digits
// (std::to_chars) and the place of the first of them: its own text is positional too.
bool ShortestDigitsAre(const wchar_t* begin, const NumberForm& form, const Positional& p,
                       double value) {
    constexpr std::size_t kMostDigits = 17;
    if (p.significant > kMostDigits) return false;
    // "d.ddde+XX" or "-d.ddde-XXX".
    char shortest[ovra::detail::kShortestFloatingMax];
    const char* const last =
        std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific)
            .ptr;
    const char* d = shortest;
    if ((*d == '-') != form.negative) return false;
    if (*d == '-') ++d;
    const char* const exponent = std::find(d, last, 'e');
    int place = 0;
    for (const char* e = exponent + 2; e < last; ++e) place = place * 10 + (*e - '0');
    if (exponent[1] == '-') place = -place;
    if (place != p.first) return false;
    // The text's significant digits, in order, against the shortest ones.
    const wchar_t* t = begin + (form.negative ? 1 : 0);
    if (*t == L'0') t += 2 + form.leadingZeros;
    std::size_t matched = 0;
    for (; t != form.end && matched < p.significant; ++t) {
        if (*t == L'.') continue;
        if (d != exponent && *d == '.') ++d;
        if (d == exponent || *d != static_cast<char>(*t)) return false;
        ++d;
        ++matched;
    }
    if (d != exponent && *d == '.') ++d;
    return d == exponent;
}

// Where the text of the number that the parser has just read starts. Parsing in place leaves
// a number's characters as they were. The parser's stream stands at the number's start
// (RapidJSON reads it through a copy of the stream) or just after it, where a character that
// no number holds follows.
const wchar_t* NumberAt(const wchar_t* text, const wchar_t* at) {
    return IsNumberCharacter(*at) ? at : NumberStart(text, at);
}

bool IsZeroInteger(const JsonValue& value) { return value.IsInt() && value.GetInt() == 0; }

// The number that a noted value holds: a zero integer is noted for "-0".
double NotedNumber(const JsonValue& value) { return value.IsDouble() ? value.GetDouble() : -0.0; }

// Walks the noted numbers (doubles and zero integers) under the value in document order,
// counting them, and gives each entry its value when the count reaches its ordinal; false once
// every entry has one.
template <class Entry>
bool AttachUnder(const JsonValue& value, std::size_t& count, Entry*& next, Entry* end) {
    if (value.IsDouble() || IsZeroInteger(value)) {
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

// The most significant digits of a double's own text (a whole number below 1e15 has its
// zeros and ".0" besides, which stay within them).
constexpr std::size_t kMostOwnDigits = 17;

// Whether the text is the double's own text (NumberTexts::OwnText).
bool IsOwnText(const wchar_t* begin, const NumberForm& form, const Positional& positional,
               double value) {
    if (form.significant > kMostOwnDigits) return false;
    if (positional.positional) return ShortestDigitsAre(begin, form, positional, value);
    const auto length = static_cast<std::size_t>(form.end - begin);
    wchar_t own[ovra::detail::kShortestFloatingMax];
    return length <= ovra::detail::kShortestFloatingMax &&
           NumberTexts::OwnText(value, own) == length && std::wmemcmp(own, begin, length) == 0;
}

}  // namespace

std::size_t NumberTexts::OwnText(double value, wchar_t* out) {
    return static_cast<std::size_t>(ovra::detail::WriteShortestFloatingPoint(out, value));
}

double NumberTexts::Note(const wchar_t* text, const wchar_t* at, double value) {
    const std::size_t ordinal = noted_++;
    const wchar_t* const begin = NumberAt(text, at);
    const NumberForm form = ReadForm(begin);
    const Positional positional = ReadPositional(begin, form);
    // The parser rounds these right (an integer below 2^53 and one division by an exact power
    // of ten), and so commonly that they are looked at first.
    if (SurelyOwn(form, positional, value)) return value;
    // The double's own text reads back as the double: then the parser read it right.
    if (IsOwnText(begin, form, positional, value)) return value;
    const auto length = static_cast<std::size_t>(form.end - begin);
    const double nearest = NearestDouble(begin, length, value);
    if (!SameNumber(nearest, value) && IsOwnText(begin, form, positional, nearest)) return nearest;
    Entry entry;
    entry.ordinal = ordinal;
    entry.number = nearest;
    entry.text = begin;
    entry.length = length;
    entries_.push_back(entry);
    return nearest;
}

void NumberTexts::NoteZero(const wchar_t* text, const wchar_t* at, bool negative) {
    const std::size_t ordinal = noted_++;
    if (!negative) return;
    Entry entry;
    entry.ordinal = ordinal;
    entry.number = -0.0;
    entry.text = NumberAt(text, at);
    entry.length = 2;
    entries_.push_back(entry);
}

void NumberTexts::Attach(const JsonValue& root) {
    if (entries_.empty()) return;
    std::size_t count = 0;
    Entry* next = entries_.data();
    AttachUnder(root, count, next, entries_.data() + entries_.size());
    if (next != entries_.data() + entries_.size()) {
        // The document holds fewer numbers than the parse noted: no text can be trusted.
        entries_.clear();
        return;
    }
    Sort();
}

std::wstring_view NumberTexts::Find(const JsonValue& value) const {
    if (entries_.empty() || !(value.IsDouble() || IsZeroInteger(value))) return {};
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), &value,
                                     [](const Entry& entry, const JsonValue* wanted) {
                                         return std::less<>()(entry.value, wanted);
                                     });
    // The number is compared too: a value moved after the parse, into a place that a double
    // held before, keeps its own text out of reach rather than taking another's.
    if (at == entries_.end() || at->value != &value || !SameNumber(at->number, NotedNumber(value)))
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
