// Dates, times and date-times read from text by a format (the default one when empty), as
// wide text and as UTF-8: a failure is only the library's own error, and a value read is
// one that can be written.
//
// Input: one mode byte (bit 0: give the date defaults 2024-01-01), then "format\0source".
#include <boost/optional/optional.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/datetime/date_time_parse.h"
#include "base/text/exception.h"
#include "base/text/string_view.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

void Ignore(const std::wstring&) {}

template <class Value>
void Write(const boost::optional<Value>& value, const StringView& format) {
    if (!value) return;
    (void)value->ToString();
    try {
        (void)value->ToString(format);
    } catch (const Exception&) {
        // A format that cannot write this value.
    }
}

template <class View>
void ParseAll(const View& source, const StringView& format, bool defaults) {
    DateDefaults date;
    DateTimeDefaults dateTime;
    if (defaults) {
        date.year = dateTime.year = 2024;
        date.month = dateTime.month = 1;
        date.day = dateTime.day = 1;
    }
    unsigned long position = 0;
    try {
        Write(TryParseDateTime(source, format, dateTime, &position, Ignore), format);
    } catch (const Exception&) {
    }
    try {
        Write(TryParseDate(source, format, date, &position, Ignore), format);
    } catch (const Exception&) {
    }
    try {
        Write(TryParseTime(source, format, TimeDefaults(), &position, Ignore), format);
    } catch (const Exception&) {
    }
    try {
        (void)ParseDateTime(source, format, dateTime).ToString();
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool defaults = (data[0] & 1) != 0;
    const auto parts = fuzz::Split(data + 1, size - 1, 2);
    const std::wstring format = fuzz::Wide(parts[0]);
    const std::wstring source = fuzz::Wide(parts[1]);
    ParseAll(StringView(source), StringView(format), defaults);
    ParseAll(BinaryStringView(parts[1].data(), parts[1].size()), StringView(format), defaults);
    return 0;
}
