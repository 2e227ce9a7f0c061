/*
 * Adds a missing encoding declaration to XML text in place and moves that text through wide and
 * narrow streams. Reading takes the rest of the stream and assigns it, which runs AppendHeader;
 * writing sends the stored text as it stands. The narrow operators convert to and from
 * Windows-1251.
 */
#include "base/values/xml_info.h"

#include <istream>
#include <iterator>
#include <ostream>

#include "base/text/char_class.h"
#include "base/text/encoding.h"

namespace ovra {
namespace {

constexpr wchar_t kMark[] = L"\u00EF\u00BB\u00BF";
constexpr wchar_t kDeclaration[] = L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
constexpr wchar_t kUtf8Declaration[] = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>";

}  // namespace

void XmlInfo::AppendHeader() {
    const bool marked = text_.size() >= 3 && text_.compare(0, 3, kMark) == 0;
    const size_t check = marked ? 3 : 0;
    if (text_.empty()) return;
    // The subtraction cannot wrap, since check is 3 only when three characters exist. A lone mark
    // leaves 0, below 5, and gets a declaration.
    if (text_.size() - check < 5 || icompare(text_.c_str() + check, L"<?xml", 5) != 0) {
        // A byte-order mark says UTF-8: the declaration goes after it and names that.
        if (marked) {
            text_.insert(check, kUtf8Declaration);
        } else {
            text_.insert(0, kDeclaration);
        }
        return;
    }
    if (text_.find(L"encoding=") != std::wstring::npos) return;
    const size_t end = text_.find(L"?>");
    if (end == std::wstring::npos) return;
    size_t at = end;
    // Searching backwards from the end of the declaration ignores matches later in the document.
    // XML requires encoding to precede standalone.
    const size_t standalone = text_.rfind(L" standalone=", end);
    if (standalone != std::wstring::npos) at = standalone;
    text_.insert(at, marked ? L" encoding=\"utf-8\"" : L" encoding=\"windows-1251\"");
}

std::wostream& operator<<(std::wostream& out, const XmlInfo& value) {
    return out << static_cast<const std::wstring&>(value);
}

std::wistream& operator>>(std::wistream& in, XmlInfo& value) {
    value =
        std::wstring(std::istreambuf_iterator<wchar_t>(in), std::istreambuf_iterator<wchar_t>());
    return in;
}

std::ostream& operator<<(std::ostream& out, const XmlInfo& value) {
    const std::wstring& text = value;
    // Encoding finishes before the insertion, so a character that fails leaves nothing of the text
    // in the stream.
    return out << EncodeString<Encoding::Windows1251>(text.data(), text.size(),
                                                      ExceptionThrowPolicy());
}

std::istream& operator>>(std::istream& in, XmlInfo& value) {
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Assigned only after decoding succeeds; on a throw the old value stays.
    value = DecodeString<Encoding::Windows1251>(bytes.data(), bytes.size(), ExceptionThrowPolicy());
    return in;
}

}  // namespace ovra
