// Opening an address or file with the desktop's default handler ("gio open"), as the
// desktop user when the installer runs as root.
//
//   OpenInDefaultApplication("https://example.org/help");   // returns at once
#pragma once

#include <string_view>

namespace ovra::zenkard {

// Decodes the UTF-8 text (invalid sequences become ".") and calls RunGioOpen. Reports no
// failure: the started program is neither waited for nor read.
void OpenInDefaultApplication(const std::string_view& utf8Target);

// Starts "gio" "open" target detached; as root, as the desktop user through
// RunnerAsUserLinux (and not at all when no desktop user other than root is known). The
// target is one argument of its own: no shell sees it.
void RunGioOpen(std::wstring_view target);

}  // namespace ovra::zenkard
