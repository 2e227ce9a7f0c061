#include "rpc/plain_file_name.h"

#include <algorithm>

namespace ovra::rpc::detail {

std::wstring PlainFileName(std::wstring name) {
    // NULs go first, so that none can hide a separator from the cut below.
    name.erase(std::remove(name.begin(), name.end(), L'\0'), name.end());
    const std::size_t separator = name.find_last_of(L"/\\");
    if (separator != std::wstring::npos) name.erase(0, separator + 1);
    if (name == L"." || name == L"..") name.clear();
    return name;
}

}  // namespace ovra::rpc::detail
