// ovra::BlobInfo, the description of a file stored as a BLOB: four texts and an optional
// number, kept and compared by position; the record model gives them no meaning of its own.
//
//   ovra::BlobInfo info{L"отчёт.pdf", L"application/pdf", 1024L, L"", L""};
//   std::cout << info;    // "BLOB": the description itself is not shown
#pragma once

#include <boost/optional/optional.hpp>
#include <iosfwd>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

struct BlobInfo {
    std::wstring name;
    std::wstring kind;
    boost::optional<long> size;
    std::wstring location;
    std::wstring note;
};

// Writes the four bytes "BLOB".
std::ostream& operator<<(std::ostream& out, const BlobInfo& value);

namespace detail {

// Member by member: the texts character by character, the numbers both absent or both
// present and equal.
bool BlobInfoEqual(const BlobInfo& a, const BlobInfo& b);

}  // namespace detail
}  // namespace ovra
