// The list form of log lines: "[ a, b, c ]", "[  ]" for an empty list.
#pragma once

#include <string>
#include <vector>

namespace ovra::zenkard {

std::wstring ListText(const std::vector<std::wstring>& items);

}  // namespace ovra::zenkard
