/*
 * Turns wide or byte text into times, dates and date-times. Constructors, FromString overloads and
 * formatter front ends lead to the throwing functions, and these share one core with the Try
 * functions. The core trims text and format, looks for a special word, then sends the text either
 * to a fast reader for default formats or to the pattern walker, whose fields are completed from
 * the defaults. Failures travel as messages through a callback; the throwing form is the same core
 * with a callback that raises. The position read so far comes back too and reveals leftover text.
 */
#include "base/datetime/date_time_parse.h"

#include <boost/optional/optional.hpp>

#include "base/datetime/date_time_format.h"
#include "base/datetime/date_time_warning.h"
#include "base/datetime/default_format_readers.h"
#include "base/datetime/format_parser.h"
#include "base/text/char_class.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra {

namespace {

using detail::ParseErrorCallback;

// Gives the character type that the readers need as an explicit argument: their source parameter
// is a nested type of a helper template, from which the compiler cannot deduce it.
template <class View>
using CharOf = typename View::value_type;

// The special words, compared with the whole trimmed source ignoring ASCII case.
template <class View>
std::optional<int64_t> SpecialWord(const View& text) {
    // The words are fixed here and do not follow STR_NOT_A_DATETIME: a program that replaces that
    // text changes what is written, not what is recognised.
    static constexpr struct {
        const char* word;
        int64_t value;
    } kWords[] = {{"infinity", detail::kPosInfinityTicks},
                  {"-infinity", detail::kNegInfinityTicks},
                  {"not-a-datetime", detail::kNotADateTimeTicks}};
    for (const auto& w : kWords) {
        const uint64_t n = std::char_traits<char>::length(w.word);
        // Equal length is required first, so the word must be the entire text and the comparison
        // stays inside it: "-INFINITY" matches only the second entry, while "infinity 1" matches
        // none.
        if (text.size() == n && detail::EqualsAsciiIgnoringCase(text.data(), n, w.word))
            return w.value;
    }
    return std::nullopt;
}

// Declared without a body, so a type lacking a specialisation fails at link time. The
// specialisations must stay ahead of their first use in the core below.
template <class Value>
Value SpecialValue(int64_t ticks);
template <>
Time SpecialValue<Time>(int64_t ticks) {
    return Time::FromTicks(ticks);
}
// A date holds a day number, not ticks, so the special tick value has to be mapped to its day
// counterpart first.
template <>
Date SpecialValue<Date>(int64_t ticks) {
    return Date::FromDayNumber(detail::TicksSpecialToDay(ticks));
}
template <>
DateTime SpecialValue<DateTime>(int64_t ticks) {
    return DateTime::FromTicks(ticks);
}

// What the shared code needs to know per type: the name and default format shown in messages, and
// which formats the fast reader may handle.
template <class Value>
struct TypeTraits;
template <>
struct TypeTraits<Time> {
    static constexpr const wchar_t* kName = L"Time";
    static StringView DefaultFormat() { return StringView(detail::kDefaultTimeFormat); }
    static bool IsFast(const StringView& f) { return detail::IsDefaultTimeFormat(f); }
};
template <>
struct TypeTraits<Date> {
    static constexpr const wchar_t* kName = L"Date";
    static StringView DefaultFormat() { return StringView(DEF_DATE_FORMAT); }
    // The format arrives trimmed, so one with outer blanks still counts as the default. An empty
    // format stands for the default as well.
    static bool IsFast(const StringView& f) {
        return f.size() == 0 || f == StringView(DEF_DATE_FORMAT);
    }
};
template <>
struct TypeTraits<DateTime> {
    static constexpr const wchar_t* kName = L"DateTime";
    static StringView DefaultFormat() { return StringView(DEF_DATETIME_FORMAT); }
    // All three accepted forms end in one reader that is not told which was given, so with or
    // without %z the text is read by the same rules. The form with %:z is not listed and goes to
    // the walker.
    static bool IsFast(const StringView& f) {
        return f.size() == 0 || f == StringView(DEF_DATETIME_FORMAT) ||
               f == StringView(DATETIME_WITH_TIMEZONE_FORMAT);
    }
};

// The fast reader or the walker with composition, per type.
template <class T>
std::optional<Time> ReadParsed(const typename detail::StringViewTypeHelper<T>::type& source,
                               const StringView& format, const TimeDefaults& defaults,
                               unsigned long* position, const ParseErrorCallback& callback, Time*) {
    // The fast route does not use the defaults; they matter only when fields found by the walker
    // have to be completed.
    if (TypeTraits<Time>::IsFast(format))
        return detail::ParseDefaultTime<T>(source, false, position, callback);
    const auto fields = detail::ParseByFormat<T>(source, format, position, callback);
    if (!fields) return std::nullopt;
    return detail::ComposeTime(*fields, defaults);
}

// The unnamed last parameter carries no data. Its pointer type selects the overload, since
// functions cannot be chosen by return type.
template <class T>
std::optional<Date> ReadParsed(const typename detail::StringViewTypeHelper<T>::type& source,
                               const StringView& format, const DateDefaults& defaults,
                               unsigned long* position, const ParseErrorCallback& callback, Date*) {
    if (TypeTraits<Date>::IsFast(format))
        return detail::ParseDefaultDate<T>(source, position, callback);
    const auto fields = detail::ParseByFormat<T>(source, format, position, callback);
    if (!fields) return std::nullopt;
    // Composition can raise a DateTimeWarning for fields that are fine singly but form no date,
    // such as day 31 with month 2; the core catches it.
    return detail::ComposeDate(*fields, defaults);
}

template <class T>
std::optional<DateTime> ReadParsed(const typename detail::StringViewTypeHelper<T>::type& source,
                                   const StringView& format, const DateTimeDefaults& defaults,
                                   unsigned long* position, const ParseErrorCallback& callback,
                                   DateTime*) {
    // Adding a format to the fast test above moves it away from the walker and so also away from
    // the caller's defaults.
    if (TypeTraits<DateTime>::IsFast(format))
        return detail::ParseDefaultDateTime<T>(source, position, callback);
    const auto fields = detail::ParseByFormat<T>(source, format, position, callback);
    if (!fields) return std::nullopt;
    return detail::ComposeDateTime(*fields, defaults);
}

// The Try core shared by the three types.
template <class Value, class View, class Defaults>
boost::optional<Value> TryParseImpl(const View& source, const StringView& format,
                                    const Defaults& defaults, unsigned long* position,
                                    const ParseErrorCallback& callback) {
    using T = CharOf<View>;
    const View text = source.trimmed();
    const StringView trimmed_format = format.trimmed();
    // Tested before the format is used, so "infinity" is accepted whatever pattern the caller
    // gives.
    if (const auto special = SpecialWord(text)) {
        // The word is consumed completely, so the position is the full trimmed length.
        if (position) *position = text.size();
        return SpecialValue<Value>(*special);
    }
    // Empty or blank text gives no value and no message: the callback is not called and the
    // position stays as it was.
    if (text.size() == 0) return boost::none;
    // A value the text names but the calendar does not hold (31 February, a zone that moves
    // it past 9999) is bad input like any other: its DateTimeWarning is reported as the
    // reader's message. A warning thrown by the callback itself passes on.
    bool reported = false;
    // Wraps the caller's callback, which may be empty, and records that a message went out. The
    // handler below depends on this flag to tell the two sources of a warning apart.
    const ParseErrorCallback report = [&](const std::wstring& message) {
        reported = true;
        if (callback) callback(message);
    };
    try {
        // The position is kept until the value is made, so that a failure leaves it as it was.
        unsigned long read = 0;
        // The null pointer only picks the overload for the wanted type; it is not dereferenced.
        const auto value = ReadParsed<T>(text, trimmed_format, defaults, &read, report,
                                         static_cast<Value*>(nullptr));
        if (!value) return boost::none;
        if (position) *position = read;
        // Reached only with a finished value, after the position has been handed over, so callers
        // see either both or neither.
        return *value;
    } catch (const DateTimeWarning& w) {
        // If a message was already reported, the warning is taken to come from the callback, as in
        // the throwing form, and must leave unchanged; reporting it again would wrap one message
        // inside another.
        if (reported) throw;
        // Here composition itself raised, for instance on 31 February. The message goes to the
        // callback; if that raises in turn, the new warning leaves from this handler, otherwise
        // the caller gets no value.
        report(w.ErrorMessage());
        return boost::none;
    }
}

// The throwing form: it runs the Try core with a callback that raises, so the first reported
// message ends the parse and becomes the warning's text.
template <class Value, class View, class Defaults>
Value ParseImpl(const View& source, const StringView& format, const Defaults& defaults) {
    unsigned long position = 0;
    const auto fail = [&](const std::wstring& message) {
        // Source and format are shown as the caller passed them, before trimming.
        detail::RaiseDateTimeWarning(
            StringView(detail::FormatParseMessage<Value>(source, format, message, true)), -1);
    };
    const auto value = TryParseImpl<Value>(source, format, defaults, &position, fail);
    // Covers a missing value without any message, as with empty text. The dereference at the end
    // relies on this call not returning.
    if (!value) fail(L"Unknown error");
    // Text left after the value is no failure: it is logged with the milder wording and the value
    // is still returned.
    if (position < source.size()) {
        WarningMsg(detail::FormatParseMessage<Value>(
            source, format, L"Source string contais excess chars at the end", false));
    }
    return *value;
}

}  // namespace

namespace detail {

template <class Value, class View>
std::wstring FormatParseMessage(const View& source, const StringView& format,
                                const std::wstring& message, bool failure) {
    // An empty format is replaced by the type's default, so the message names the pattern that was
    // really applied.
    const StringView shown_format = format.size() ? format : TypeTraits<Value>::DefaultFormat();
    // For a failed date this gives: Failed to parse "Date" from the source "2024-13-01" by the
    // format "%Y-%m-%d": followed by the message. Without a message the colon goes too, and the
    // sentence ends after the format.
    return Format(L"%1% \"%2%\" from the source \"%3%\" by the format \"%4%\"%5%%6%",
                  failure ? L"Failed to parse" : L"Parsing", TypeTraits<Value>::kName,
                  MessageText(source), shown_format, message.empty() ? L"" : L": ", message);
}

}  // namespace detail

// Only the value type is spelled out in the call; view and defaults are deduced. Bad input gives
// an empty result and leaves the position unchanged, and the position pointer may be null.
template <class View>
boost::optional<Time> TryParseTime(const View& source, const StringView& format,
                                   TimeDefaults defaults, unsigned long* position,
                                   const DateTimeParseErrorCallback& callback) {
    return TryParseImpl<Time>(source, format, defaults, position, callback);
}

template <class View>
boost::optional<Date> TryParseDate(const View& source, const StringView& format,
                                   DateDefaults defaults, unsigned long* position,
                                   const DateTimeParseErrorCallback& callback) {
    return TryParseImpl<Date>(source, format, defaults, position, callback);
}

// A warning raised by the caller's own callback is not turned into an empty result; it passes
// through to the caller.
template <class View>
boost::optional<DateTime> TryParseDateTime(const View& source, const StringView& format,
                                           const DateTimeDefaults& defaults,
                                           unsigned long* position,
                                           const DateTimeParseErrorCallback& callback) {
    return TryParseImpl<DateTime>(source, format, defaults, position, callback);
}

// Leftover text reaches only the log here; a caller that must refuse it can use the Try form and
// compare the position itself.
template <class View>
Time ParseTime(const View& source, const StringView& format, TimeDefaults defaults) {
    return ParseImpl<Time>(source, format, defaults);
}

template <class View>
Date ParseDate(const View& source, const StringView& format, DateDefaults defaults) {
    return ParseImpl<Date>(source, format, defaults);
}

template <class View>
DateTime ParseDateTime(const View& source, const StringView& format,
                       const DateTimeDefaults& defaults) {
    return ParseImpl<DateTime>(source, format, defaults);
}

// The template bodies exist only in this source file, so each view type other code uses must be
// instantiated here. The message function is named with its namespace because the macro expands
// outside it, and its value type is explicit because no parameter mentions it.
#define OVRA_DATE_TIME_PARSE_INSTANCES(View)                                                     \
    template boost::optional<Time> TryParseTime(const View&, const StringView&, TimeDefaults,    \
                                                unsigned long*,                                  \
                                                const DateTimeParseErrorCallback&);              \
    template boost::optional<Date> TryParseDate(const View&, const StringView&, DateDefaults,    \
                                                unsigned long*,                                  \
                                                const DateTimeParseErrorCallback&);              \
    template boost::optional<DateTime> TryParseDateTime(const View&, const StringView&,          \
                                                        const DateTimeDefaults&, unsigned long*, \
                                                        const DateTimeParseErrorCallback&);      \
    template Time ParseTime(const View&, const StringView&, TimeDefaults);                       \
    template Date ParseDate(const View&, const StringView&, DateDefaults);                       \
    template DateTime ParseDateTime(const View&, const StringView&, const DateTimeDefaults&);    \
    template std::wstring detail::FormatParseMessage<Time>(const View&, const StringView&,       \
                                                           const std::wstring&, bool);           \
    template std::wstring detail::FormatParseMessage<Date>(const View&, const StringView&,       \
                                                           const std::wstring&, bool);           \
    template std::wstring detail::FormatParseMessage<DateTime>(const View&, const StringView&,   \
                                                               const std::wstring&, bool);
// A further kind of text needs its own line here, otherwise its callers compile but do not link.
OVRA_DATE_TIME_PARSE_INSTANCES(StringView)
OVRA_DATE_TIME_PARSE_INSTANCES(BinaryStringView)
#undef OVRA_DATE_TIME_PARSE_INSTANCES

// ---- constructors and FromString of the value types ----

namespace {

// An empty format: it selects the fast reader, and messages show the default pattern in its place.
const StringView kNoFormat;

}  // namespace

// The constructors delegate to FromString and copy the result, so construction from bad text
// raises the same DateTimeWarning and no object comes into being.
Time::Time(const std::wstring& text) : Time(FromString(StringView(text))) {}
Time::Time(const wchar_t* text) : Time(FromString(StringView(text))) {}
Time::Time(const std::wstring& text, const std::wstring& format, TimeDefaults defaults)
    : Time(FromString(StringView(text), StringView(format), defaults)) {}
Time::Time(StringView text, StringView format, TimeDefaults defaults)
    : Time(FromString(text, format, defaults)) {}
Time::Time(const wchar_t* text, const wchar_t* format, TimeDefaults defaults)
    : Time(FromString(StringView(text), StringView(format), defaults)) {}
Time Time::FromString(StringView text) { return ParseTime(text, kNoFormat, TimeDefaults()); }
// The explicit view is essential: passing the string on as it is would choose this same overload
// again and recurse without end.
Time Time::FromString(const std::wstring& text) { return FromString(StringView(text)); }
Time Time::FromString(const wchar_t* text) { return FromString(StringView(text)); }
// The views need to stay valid only during the call, since the result is a plain value that keeps
// no reference to the text.
Time Time::FromString(StringView text, StringView format, TimeDefaults defaults) {
    return ParseTime(text, format, defaults);
}
Time Time::FromString(const std::wstring& text, const std::wstring& format, TimeDefaults defaults) {
    return ParseTime(StringView(text), StringView(format), defaults);
}

Date::Date(const std::wstring& text) : Date(FromString(StringView(text))) {}
Date::Date(const wchar_t* text) : Date(FromString(StringView(text))) {}
Date::Date(StringView text) : Date(FromString(text)) {}
Date::Date(const std::wstring& text, const std::wstring& format, DateDefaults defaults)
    : Date(FromString(StringView(text), StringView(format), defaults)) {}
Date::Date(StringView text, StringView format, DateDefaults defaults)
    : Date(FromString(text, format, defaults)) {}
Date::Date(const wchar_t* text, const wchar_t* format, DateDefaults defaults)
    : Date(FromString(StringView(text), StringView(format), defaults)) {}
// Without a format the defaults passed here have no effect, because the fast reader does not take
// them.
Date Date::FromString(StringView text) { return ParseDate(text, kNoFormat, DateDefaults()); }
Date Date::FromString(const std::wstring& text) { return FromString(StringView(text)); }
Date Date::FromString(const wchar_t* text) { return FromString(StringView(text)); }
Date Date::FromString(StringView text, StringView format, DateDefaults defaults) {
    return ParseDate(text, format, defaults);
}
Date Date::FromString(const std::wstring& text, const std::wstring& format, DateDefaults defaults) {
    return ParseDate(StringView(text), StringView(format), defaults);
}

DateTime::DateTime(const std::wstring& text) : DateTime(FromString(StringView(text))) {}
DateTime::DateTime(const wchar_t* text) : DateTime(FromString(StringView(text))) {}
DateTime::DateTime(StringView text) : DateTime(FromString(text)) {}
DateTime::DateTime(const std::wstring& text, const std::wstring& format,
                   const DateTimeDefaults& defaults)
    : DateTime(FromString(StringView(text), StringView(format), defaults)) {}
DateTime::DateTime(StringView text, StringView format, const DateTimeDefaults& defaults)
    : DateTime(FromString(text, format, defaults)) {}
// Accepts a string together with a format view, so the format need not be copied into a string
// first.
DateTime::DateTime(const std::wstring& text, StringView format, const DateTimeDefaults& defaults)
    : DateTime(FromString(StringView(text), format, defaults)) {}
DateTime::DateTime(const wchar_t* text, const wchar_t* format, const DateTimeDefaults& defaults)
    : DateTime(FromString(StringView(text), StringView(format), defaults)) {}
DateTime DateTime::FromString(StringView text) {
    return ParseDateTime(text, kNoFormat, DateTimeDefaults());
}
DateTime DateTime::FromString(const std::wstring& text) { return FromString(StringView(text)); }
DateTime DateTime::FromString(const wchar_t* text) { return FromString(StringView(text)); }
// Byte text is read directly through its own view type, without being widened first; apart from
// that it follows the same path as wide text.
DateTime DateTime::FromString(const std::string& text) {
    return FromString(BinaryStringView(text));
}
DateTime DateTime::FromString(BinaryStringView text) {
    return ParseDateTime(text, kNoFormat, DateTimeDefaults());
}
DateTime DateTime::FromString(StringView text, StringView format,
                              const DateTimeDefaults& defaults) {
    return ParseDateTime(text, format, defaults);
}
DateTime DateTime::FromString(const std::wstring& text, StringView format,
                              const DateTimeDefaults& defaults) {
    return ParseDateTime(StringView(text), format, defaults);
}
DateTime DateTime::FromString(const std::wstring& text, const std::wstring& format,
                              const DateTimeDefaults& defaults) {
    return ParseDateTime(StringView(text), StringView(format), defaults);
}

// ---- formatter front ends ----

DateTime DateTimeFormatter::FromString(const std::wstring& text) {
    return DateTime::FromString(text);
}
DateTime DateTimeFormatter::FromString(const wchar_t* text) {
    return DateTime::FromString(StringView(text));
}
DateTime DateTimeFormatter::FromString(const std::wstring& text, const std::wstring& format) {
    // Fresh default objects are passed, so the caller's format alone decides which fields are read
    // and the rest come from DateTimeDefaults().
    return DateTime::FromString(text, format, DateTimeDefaults());
}
DateTime DateTimeFormatter::FromString(const wchar_t* text, const wchar_t* format) {
    return DateTime::FromString(StringView(text), StringView(format), DateTimeDefaults());
}

// The front ends add no rules of their own: special words, trimming, warnings and the logging of
// leftover text are those of the value type.
Date DateFormatter::FromString(const std::wstring& text) { return Date::FromString(text); }
Date DateFormatter::FromString(const wchar_t* text) { return Date::FromString(StringView(text)); }
Date DateFormatter::FromString(const std::wstring& text, const std::wstring& format) {
    return Date::FromString(text, format, DateDefaults());
}
Date DateFormatter::FromString(const wchar_t* text, const wchar_t* format) {
    return Date::FromString(StringView(text), StringView(format), DateDefaults());
}

Time TimeFormatter::FromString(const std::wstring& text) { return Time::FromString(text); }
Time TimeFormatter::FromString(const wchar_t* text) { return Time::FromString(StringView(text)); }
Time TimeFormatter::FromString(const std::wstring& text, const std::wstring& format) {
    // A custom time format goes through the walker, so the defaults passed here do take part,
    // unlike in the overloads without a format.
    return Time::FromString(text, format, TimeDefaults());
}
Time TimeFormatter::FromString(const wchar_t* text, const wchar_t* format) {
    return Time::FromString(StringView(text), StringView(format), TimeDefaults());
}

}  // namespace ovra
