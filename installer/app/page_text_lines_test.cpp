#include "installer/app/page_text_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra::zenkard {
namespace {

TEST(PageTextLinesTest, BreaksAtSpacesCountsCharactersAndCutsWhatDoesNotFit) {
    const struct {
        std::string text;
        std::size_t width;
        std::size_t lines;
        std::string expected;
    } cases[] = {
        {"Failed dependencies: libfoo.so.1 is needed by app", 20, 3,
         "Failed dependencies:\nlibfoo.so.1 is\nneeded by app"},
        {"short", 20, 3, "short"},
        {"", 20, 3, ""},
        // Characters, not bytes: twelve Cyrillic letters fit a line of twelve.
        {"абвгдеёжзийк лмн", 12, 2, "абвгдеёжзийк\nлмн"},
        {"abcdefghij", 4, 3, "abcd\nefgh\nij"},
        // A cut text ends with full stops within the line's width.
        {"one two three four five six", 9, 2, "one two\nthree..."},
        {"abcdefghijkl", 4, 2, "abcd\ne..."},
        {"abcdefghijkl", 2, 1, ".."},
        // A byte that starts no valid sequence, a cut sequence, an overlong form, a control.
        {"a\xff"
         "b \xd0 c\xc0\xaf"
         "d\te\x1b",
         40, 1, "a?b ? c??d e"},
        {"line\none", 40, 2, "line one"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageTextLines(c.text, c.width, c.lines), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace ovra::zenkard
