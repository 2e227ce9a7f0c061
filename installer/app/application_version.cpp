#include "installer/app/application_version.h"

#include "base/text/format.h"

namespace ovra::zenkard {

std::wstring ApplicationVersion::ToString() const {
    return ovra::Format(L"%1%.%2%.%3%.%4%", major, minor, build, revision);
}

}  // namespace ovra::zenkard
