// What the ZIP writer, the ZIP reader and the zlib routines share: the deflate level, the
// normalisation of entry names, the test for a ZIP stream and the DOS date and time in
// which ZIP entries keep their times.
//
//   ovra::NormalizeZipEntryPath(L"\\logs\\\\2024", true);   // L"logs/2024/"
//   uint32_t stamp = ovra::ZipDosTime(ovra::DateTime(2024, 3, 5, 14, 7, 9));
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "base/datetime/date_time.h"
#include "base/text/string_view.h"

namespace ovra {

namespace detail {

// The deflate level, handed to zlib unchanged; 2 to 8 are levels too. Reached as
// Zip::CompressionLevel.
enum ZipCompressionLevel : int {
    Default = -1,
    NoCompression = 0,
    BestSpeed = 1,
    BestCompression = 9
};

}  // namespace detail

// Runs of backslashes and runs of slashes become one "/", one leading "/" is dropped, and
// with `directory` a trailing "/" is added when missing (an empty result stays empty).
std::wstring NormalizeZipEntryPath(StringView name, bool directory);

// Whether the stream begins with a ZIP record signature (local header, central directory
// header, end of central directory or data descriptor). A stream that is not good answers
// false untouched; otherwise it is left at position 0 with its state cleared.
bool HasZipSignature(std::istream& stream);

// The DOS date and time of the calendar fields (years outside 1980-2107 wrap).
uint32_t ZipDosTime(const DateTime& time);
// The current local time as DOS date and time. Throws std::runtime_error "could not convert
// calendar time to local time" when the local time cannot be computed.
uint32_t ZipDosTimeNow();
// Sets the file's last write time (local time) from a DOS date and time. Throws
// boost::gregorian::bad_month for a month of 0 or above 12, bad_day_of_month for a day the
// month lacks, and the errors of setting the time.
void SetFileTimeFromZipDosTime(const boost::filesystem::path& file, uint32_t dosTime);
// The date-time a DOS date and time names; empty when it names none (month 0 of zeroed
// times, a day the month lacks, hour above 23, minute or second above 59).
std::optional<DateTime> ZipDosDateTime(uint32_t dosTime);

}  // namespace ovra
