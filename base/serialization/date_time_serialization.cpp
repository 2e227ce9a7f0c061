/*
 * Turns dates, times, intervals and date-times into single text elements and back, with the peer's
 * protocol version choosing the form where old peers differ. Writers pass the value's text to
 * WriteElem, and readers fetch the text through ReadText and parse it. Reading a DateTime is the
 * one path with a correction: HasZoneSign picks the format, and a zone-less text of an old peer is
 * shifted from LegacyZone to the local offset.
 */
#include "base/serialization/date_time_serialization.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "base/datetime/date_time_defaults.h"
#include "base/datetime/date_time_delta.h"
#include "base/datetime/date_time_format.h"
#include "base/datetime/utc_offset.h"
#include "base/records/fld_format.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra {

namespace {

std::wstring ReadText(const IObjectReader& reader) {
    std::wstring text;
    reader.Read(text);
    return text;
}

// The server zone that zone-less texts of old peers were written in.
struct LegacyZone {
    boost::posix_time::time_duration before = boost::posix_time::hours(4);
    boost::posix_time::time_duration after = boost::posix_time::hours(3);
    Date change{2014, 10, 26};
};

// Built on the first call and then shared; it is never changed, so concurrent readers need no
// lock.
const LegacyZone& Legacy() {
    static const LegacyZone zone;
    return zone;
}

// The search starts after the ten characters of a date such as 2024-05-01, whose own hyphens at 4
// and 7 would pass for a negative offset.
bool HasZoneSign(const std::wstring& text) {
    if (text.size() < 10) return false;
    return text.find_first_of(L"+-", 10) != std::wstring::npos;
}

}  // namespace

void Serialization<Date>::Write(IObjectWriter& writer, const Date& value) {
    writer.WriteElem(StringView(value.ToString()));
}

void Serialization<Date>::Read(const IObjectReader& reader, Date& value) {
    value = Date(ReadText(reader));
}

void Serialization<Time>::Write(IObjectWriter& writer, const Time& value) {
    const wchar_t* format = writer.ProtocolVersion() < 5 ? L"%H:%M:%S%N%z" : L"%H:%M:%S%N";
    writer.WriteElem(StringView(value.ToString(format)));
}

void Serialization<Time>::Read(const IObjectReader& reader, Time& value) {
    value = Time::FromString(ReadText(reader));
}

void Serialization<TimeInterval>::Write(IObjectWriter& writer, const TimeInterval& value) {
    writer.WriteElem(StringView(value.ToString()));
}

void Serialization<TimeInterval>::Read(const IObjectReader& reader, TimeInterval& value) {
    value = TimeInterval::FromString(ReadText(reader));
}

void Serialization<DateTime>::Write(IObjectWriter& writer, const DateTime& value) {
    writer.WriteElem(StringView(value.ToStringWithTimezone()));
}

void Serialization<DateTime>::Write(IObjectWriter& writer, const IFldFormat& format,
                                    const DateTime& value) {
    const FieldType type = format.Type();
    // Checked before anything is written, so a mismatched field leaves no partial output.
    if (type != ftDATE_TIME && type != ftDATE && type != ftDATE_TIME_ARRAY &&
        type != ftDATE_ARRAY) {
        std::wstring message = Format(
            L"Ошибка сериализации значения \"%1%\": тип %2% поля формата \"%3%\" не "
            L"соответствует типу \"DateTime\"",
            value.ToStringWithTimezone(), static_cast<long>(type), format.Name());
        detail::ThrowTracedError(-1, message);
    }
    if (writer.ProtocolVersion() >= 5 && format.TestOption(13)) {
        writer.WriteElem(StringView(value.ToString()));
        return;
    }
    writer.WriteElem(StringView(value.ToStringWithTimezone()));
}

void Serialization<DateTime>::Read(const IObjectReader& reader, DateTime& value) {
    const std::wstring text = ReadText(reader);
    if (HasZoneSign(text)) {
        value = DateTime::FromString(text, DATETIME_WITH_TIMEZONE_FORMAT, DateTimeDefaults());
        return;
    }
    DateTime parsed =
        DateTime::FromString(text, DATETIME_WITHOUT_TIMEZONE_FORMAT, DateTimeDefaults());
    // Special values have no calendar date to compare with the change day, so they are stored as
    // parsed.
    if (parsed.IsValid() && !parsed.IsSpecial() && reader.ProtocolVersion() <= 4) {
        const LegacyZone& zone = Legacy();
        const auto offset = parsed.GetDate() < zone.change ? zone.before : zone.after;
        // Wall time minus the difference of the offsets gives local wall time: with a local offset
        // of 3 hours, 2014-01-10 12:00 was written at +4 and becomes 11:00. From 2014-10-26 on,
        // that difference is zero.
        parsed -= DateTimeDelta(offset - UTCOffset());
    }
    value = parsed;
}

}  // namespace ovra
