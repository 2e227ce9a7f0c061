/*
 * Turns entry names and times into the forms a ZIP archive stores and back again, and tests a
 * stream for a ZIP signature. Both stamp makers split their time into calendar fields and let one
 * helper pack them into 32 bits. Going back, one function sets a file's time and throws on a bad
 * month, while the other checks the fields first and returns empty instead.
 */
#include "base/archive/zip_basics.h"

#include <time.h>

#include <boost/date_time/gregorian/greg_calendar.hpp>
#include <boost/date_time/gregorian/greg_month.hpp>
#include <istream>
#include <stdexcept>

#include "base/datetime/date_time.h"
#include "base/files/file_helpers.h"

namespace ovra {
namespace {

constexpr uint32_t kSignatures[] = {0x04034b50, 0x02014b50, 0x06054b50, 0x08074b50};

// Packs the date into the high 16 bits and the time into the low 16. The seconds are halved to fit
// five bits, so an odd second is lost. Midnight on 1 January 1980 gives 0 * 512 + 1 * 32 + 1 = 33
// and time 0, hence 0x00210000. A year from 80 to 1979 is taken as counted from 1900.
uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
    if (year >= 1980) {
        year -= 1980;
    } else if (year >= 80) {
        year -= 80;
    }
    const uint32_t date = static_cast<uint32_t>(year * 512 + month * 32 + day);
    const uint32_t time = static_cast<uint32_t>(hour * 2048 + minute * 32 + second / 2);
    return date << 16 | time;
}

}  // namespace

std::wstring NormalizeZipEntryPath(StringView name, bool directory) {
    std::wstring result;
    result.reserve(name.size() + 1);
    for (const wchar_t c : name) {
        const wchar_t normal = c == L'\\' ? L'/' : c;
        if (normal == L'/' && !result.empty() && result.back() == L'/') continue;
        result.push_back(normal);
    }
    // The loop has already folded each run of separators, so at most one can lead. This comes
    // before the directory step so that "/" becomes empty and stays empty.
    if (!result.empty() && result.front() == L'/') result.erase(0, 1);
    if (directory && !result.empty() && result.back() != L'/') result.push_back(L'/');
    return result;
}

bool HasZipSignature(std::istream& stream) {
    if (!stream.good()) return false;
    stream.seekg(0, std::ios::beg);
    unsigned char bytes[4];
    stream.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    const bool complete = stream.gcount() == sizeof(bytes);
    // A short read leaves failbit set, and the seek back to 0 would then fail, so the state is
    // cleared first.
    stream.clear();
    stream.seekg(0, std::ios::beg);
    if (!complete) return false;
    const uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
    for (const uint32_t signature : kSignatures) {
        if (value == signature) return true;
    }
    return false;
}

uint32_t ZipDosTime(const DateTime& time) {
    return DosTime(time.Year(), time.Month(), time.Day(), time.Hour(), time.Minute(),
                   time.Second());
}

uint32_t ZipDosTimeNow() {
    const time_t now = ::time(nullptr);
    struct tm local {};
    if (!::localtime_r(&now, &local)) {
        throw std::runtime_error("could not convert calendar time to local time");
    }
    return DosTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec);
}

void SetFileTimeFromZipDosTime(const boost::filesystem::path& file, uint32_t dosTime) {
    const int month = static_cast<int>(dosTime >> 21 & 0x0F);
    if (month < 1 || month > 12) throw boost::gregorian::bad_month();
    const DateTime time(1980 + (dosTime >> 25), month, dosTime >> 16 & 0x1F, dosTime >> 11 & 0x1F,
                        dosTime >> 5 & 0x3F, 2 * (dosTime & 0x1F));
    filesystem::SetFileLastWriteTime(file, time);
}

std::optional<DateTime> ZipDosDateTime(uint32_t dosTime) {
    const int year = 1980 + static_cast<int>(dosTime >> 25);
    const int month = static_cast<int>(dosTime >> 21 & 0x0F);
    const int day = static_cast<int>(dosTime >> 16 & 0x1F);
    const int hour = static_cast<int>(dosTime >> 11 & 0x1F);
    const int minute = static_cast<int>(dosTime >> 5 & 0x3F);
    const int second = 2 * static_cast<int>(dosTime & 0x1F);
    // The month is tested first, so that the month length is looked up only for a real month. The
    // seconds field can hold 30 or 31, which double to 60 and 62 and are refused here.
    if (month < 1 || month > 12 || day < 1 ||
        day > boost::gregorian::gregorian_calendar::end_of_month_day(
                  static_cast<unsigned short>(year), static_cast<unsigned short>(month)) ||
        hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    return DateTime(year, month, day, hour, minute, second);
}

}  // namespace ovra
