/*
 * Turns weekday and month numbers into English short names by indexing constant arrays, and month
 * names back into numbers through a hash table. Wide and narrow texts share one lookup template,
 * which picks its names at compile time and keeps a separate table for each character type. A
 * number or text that matches nothing is not an error here: it becomes "Unknown" or -1.
 */
#include "base/datetime/calendar_names.h"

#include <string_view>
#include <unordered_map>

namespace ovra {

namespace {

constexpr const wchar_t* kDayNames[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
constexpr const wchar_t* kMonthNames[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                          L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
constexpr const wchar_t* kUpperMonthNames[] = {L"JAN", L"FEB", L"MAR", L"APR", L"MAY", L"JUN",
                                               L"JUL", L"AUG", L"SEP", L"OCT", L"NOV", L"DEC"};
constexpr wchar_t kUnknown[] = L"Unknown";

constexpr const char* kNarrowMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kNarrowUpperMonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Built on first use from the 25 pairs and kept for the life of the process; the keys view
// constant texts.
template <class T>
const std::unordered_map<std::basic_string_view<T>, int>& MonthTable() {
    static const auto table = [] {
        std::unordered_map<std::basic_string_view<T>, int> t;
        for (int i = 0; i < 12; ++i) {
            if constexpr (sizeof(T) == 1) {
                t.emplace(kNarrowMonthNames[i], i + 1);
                t.emplace(kNarrowUpperMonthNames[i], i + 1);
            } else {
                t.emplace(kMonthNames[i], i + 1);
                t.emplace(kUpperMonthNames[i], i + 1);
            }
        }
        if constexpr (sizeof(T) == 1) {
            // The word written for an invalid month reads back as -1, just as a miss does.
            t.emplace("Unknown", -1);
        } else {
            t.emplace(kUnknown, -1);
        }
        return t;
    }();
    return table;
}

template <class T, class View>
MonthName Lookup(const View& text) {
    const auto& table = MonthTable<T>();
    const auto it = table.find(std::basic_string_view<T>(text.data(), text.size()));
    return MonthName(it == table.end() ? -1 : it->second);
}

}  // namespace

StringView DayOfWeekToString(DayOfWeek day) {
    const int v = day.ToIntValue();
    // One bound is enough: the value is held in an unsigned byte, so it cannot be negative, and
    // 255 falls to the unknown text.
    return StringView(v < 7 ? kDayNames[v] : kUnknown);
}

StringView MonthNameToString(MonthName month) {
    const int v = month.ToIntValue();
    // A month keeps whatever number it was built from, so 0 and negatives must be refused before v
    // - 1 becomes an index.
    return StringView(v >= 1 && v <= 12 ? kMonthNames[v - 1] : kUnknown);
}

MonthName MonthNameFromString(const StringView& text) { return Lookup<wchar_t>(text); }

MonthName MonthNameFromString(const BinaryStringView& text) { return Lookup<char>(text); }

}  // namespace ovra
