#include "base/serialization/date_time_binary_form.h"

#include <cstdint>

#include "base/datetime/date_time_defaults.h"
#include "base/datetime/date_time_warning.h"
#include "base/text/error_log.h"

namespace ovra::bs {

AbstractOStream& BinarySerialization<DateTime>::ImplSerialize(AbstractOStream& out,
                                                              const DateTime& value, bool) {
    char bytes[11] = {};
    if (!value.IsSpecial()) {
        const auto year = static_cast<uint16_t>(value.Year());
        bytes[0] = static_cast<char>(year & 0xFF);
        bytes[1] = static_cast<char>(year >> 8);
        bytes[2] = static_cast<char>(value.Month());
        bytes[3] = static_cast<char>(value.Day());
        bytes[4] = static_cast<char>(value.Hour());
        bytes[5] = static_cast<char>(value.Minute());
        bytes[6] = static_cast<char>(value.Second());
        const auto nanoseconds = static_cast<uint32_t>(value.Microsecond() * 1000);
        for (int i = 0; i < 4; ++i)
            bytes[7 + i] = static_cast<char>((nanoseconds >> (8 * i)) & 0xFF);
    }
    out.Write(bytes, sizeof bytes);
    return out;
}

AbstractIStream& BinarySerialization<DateTime>::ImplDeserialize(AbstractIStream& in,
                                                                DateTime& value, bool) {
    unsigned char b[11];
    in.Read(reinterpret_cast<char*>(b), sizeof b);
    const uint32_t year = b[0] | (uint32_t{b[1]} << 8);
    const auto nanoseconds = static_cast<int32_t>(b[7] | (uint32_t{b[8]} << 8) |
                                                  (uint32_t{b[9]} << 16) | (uint32_t{b[10]} << 24));
    // The writer only writes times of day: a component past its range would otherwise carry
    // over into the next minute, hour or day and read as another time than was written.
    if (b[4] > 23 || b[5] > 59 || b[6] > 59) {
        throw DateTimeWarning(
            std::wstring(L"Выход за пределы допустимых значений при создании даты"));
    }
    if (nanoseconds < 0 || nanoseconds >= 1000000000) {
        ovra::detail::ThrowInternalError(L"Invalid fraction of a second in a binary date-time");
    }
    // The special values were written as zeros: year 0 is no date, so they fail here.
    value = DateTime(year, b[2], b[3], b[4], b[5], b[6], FractionalSeconds(nanoseconds / 1000));
    return in;
}

}  // namespace ovra::bs
