// A text from outside the program (another program's message) made fit for a page: valid
// UTF-8 without control characters, broken into lines of a page's width.
//
//   PageTextLines("Failed dependencies: libfoo.so.1 is needed by app", 20, 3)
//   // "Failed dependencies:\nlibfoo.so.1 is\nneeded by app"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovra::zenkard {

// `text` (UTF-8; a byte that is no part of a valid sequence becomes '?', a control character
// a space) in at most `maxLines` lines of at most `lineChars` characters, joined by "\n":
// broken at the last space that fits (the space dropped), a word longer than a line broken
// inside it. What does not fit in the lines is cut, the last line then ending with "..."
// (within its width).
std::string PageTextLines(std::string_view text, std::size_t lineChars, std::size_t maxLines);

}  // namespace ovra::zenkard
