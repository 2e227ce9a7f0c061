/*
 * Cuts the reason for a refused package out of rpm's joined error text. RpmRefusal first looks for
 * disk wording anywhere in the text, so a match in a later line also empties the answer. After
 * that, Line hands out one line per call and moves the caller's offset past it.
 */
#include "installer/platform/rpm_refusal.h"

#include <string_view>

namespace ovra::zenkard {

namespace {

constexpr std::string_view kSeparator = "; ";
constexpr std::string_view kErrorMark = "error: ";

// rpm's and the system's words (rpm runs with LC_MESSAGES=C) for a disk that could not take
// the package: the data-write page says so already.
constexpr std::string_view kDiskWords[] = {
    "more space on the",        "more inodes on the",    "No space left on device",
    "Disk quota exceeded",      "Read-only file system", "unpacking of archive failed",
    "database or disk is full", "Input/output error",    "Permission denied",
};

// For "error: Failed dependencies:; libfoo" the separator is found at 27, so the call returns
// "Failed dependencies:" and leaves begin at 29.
std::string_view Line(std::string_view errors, std::size_t& begin) {
    const std::size_t end = errors.find(kSeparator, begin);
    const std::string_view line =
        errors.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    begin = end == std::string_view::npos ? errors.size() : end + kSeparator.size();
    return line.substr(0, kErrorMark.size()) == kErrorMark ? line.substr(kErrorMark.size()) : line;
}

}  // namespace

std::string RpmRefusal(const std::string& errors) {
    for (const std::string_view words : kDiskWords) {
        if (errors.find(words) != std::string::npos) return {};
    }
    std::size_t begin = 0;
    std::string reason(Line(errors, begin));
    // A heading with nothing after it leaves begin at the end of the text and keeps its colon.
    if (!reason.empty() && reason.back() == ':' && begin < errors.size()) {
        reason += ' ';
        reason += Line(errors, begin);
    }
    return reason;
}

}  // namespace ovra::zenkard
