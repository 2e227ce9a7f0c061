/*
 * Scans the login definitions word by word and moves the range's start to the number on a GID_MIN
 * line. A later valid line overrides an earlier one, and a line that does not parse leaves the
 * start as it was.
 */
#include "installer/trust/users_group_range.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace ovra::zenkard {

namespace {

// `text` as a group id; false when it is none.
bool ParseGid(const std::string& text, gid_t& gid) {
    gid_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole word must be digits that fit gid_t: "12x" stops before its end and is refused, as
    // is an overflow. `gid` is untouched then, which is what keeps the default of 1000.
    if (error != std::errc() || stop != end) return false;
    gid = value;
    return true;
}

}  // namespace

UsersGroupRange ReadUsersGroupRange(const boost::filesystem::path& loginDefs) {
    UsersGroupRange range;
    std::ifstream file(loginDefs.string());
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string key;
        std::string value;
        if (!(words >> key >> value)) continue;
        if (key == "GID_MIN") ParseGid(value, range.min);
    }
    return range;
}

}  // namespace ovra::zenkard
