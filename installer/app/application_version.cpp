#include "installer/app/application_version.h"

#include <cstdio>

#include "base/text/format.h"

namespace ovra::zenkard {

std::wstring ApplicationVersion::ToString() const {
    return ovra::Format(L"%1%.%2%.%3%.%4%", major, minor, build, revision);
}

std::optional<ApplicationVersion> ApplicationVersion::Parse(const std::string& text) {
    std::size_t parts[4] = {0, 0, 0, 0};
    // sscanf would also skip leading blanks and accept a sign: the text must begin with a
    // digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    if (std::sscanf(text.c_str(), "%zu.%zu.%zu.%zu", &parts[0], &parts[1], &parts[2], &parts[3]) <
        1) {
        return std::nullopt;
    }
    return ApplicationVersion{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace ovra::zenkard
