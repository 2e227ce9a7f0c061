#include "installer/app/page_text_lines.h"

#include <algorithm>
#include <vector>

namespace ovra::zenkard {

namespace {

// The length of the valid UTF-8 sequence at `at`, 0 when the byte starts none.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) length = 2;
    if (first >= 0xE0 && first <= 0xEF) length = 3;
    if (first >= 0xF0 && first <= 0xF4) length = 4;
    if (length == 0 || at + length > text.size()) return 0;
    // No overlong forms, surrogates or code points past U+10FFFF.
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

// The text's characters, each as its UTF-8 bytes.
std::vector<std::string> Characters(std::string_view text) {
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(text, at);
        if (length == 0) {
            characters.emplace_back("?");
            ++at;
            continue;
        }
        const unsigned char first = static_cast<unsigned char>(text[at]);
        characters.emplace_back(first < 0x20 || first == 0x7F
                                    ? std::string(" ")
                                    : std::string(text.substr(at, length)));
        at += length;
    }
    return characters;
}

// What ends a cut text: three full stops, which every font of the window holds (the ellipsis
// character is in none of them), fewer in a line narrower than that.
std::string CutMark(std::size_t lineChars) {
    return std::string(std::min<std::size_t>(3, lineChars), '.');
}

}  // namespace

std::string PageTextLines(std::string_view text, std::size_t lineChars, std::size_t maxLines) {
    if (lineChars == 0 || maxLines == 0) return {};
    const std::vector<std::string> characters = Characters(text);
    std::string result;
    std::size_t begin = 0;
    for (std::size_t line = 0; line < maxLines && begin < characters.size(); ++line) {
        while (begin < characters.size() && characters[begin] == " ") ++begin;
        std::size_t end = begin + lineChars;
        std::size_t next = end;
        if (end >= characters.size()) {
            end = next = characters.size();
        } else if (characters[end] != " ") {
            // Back to the last space inside the line, when there is one.
            for (std::size_t at = end; at > begin; --at) {
                if (characters[at - 1] == " ") {
                    end = at - 1;
                    next = at;
                    break;
                }
            }
        }
        const bool cut = line + 1 == maxLines && next < characters.size();
        if (cut) {
            // The text goes on: the last line ends with full stops, within its width.
            end = std::min(end, begin + lineChars - CutMark(lineChars).size());
        }
        while (end > begin && characters[end - 1] == " ") --end;
        if (line > 0) result += '\n';
        for (std::size_t at = begin; at < end; ++at) result += characters[at];
        if (cut) result += CutMark(lineChars);
        begin = next;
    }
    return result;
}

}  // namespace ovra::zenkard
