/*
 * Pins down the text XmlInfo stores and what its stream operators read and write. A table of
 * inputs goes through both construction and assignment, which must agree. The stream test reuses
 * one object for two reads and a write, so the second read must also replace the first document.
 */
#include "base/values/xml_info.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/text/exception.h"

namespace ovra {
namespace {

const std::wstring kDecl = L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
const std::wstring kMark = L"\u00EF\u00BB\u00BF";

// Two short inputs mark the limits: "<?x" is under five characters and counts as plain text, while
// a declaration without "?>" offers no place to insert and stays unchanged.
TEST(XmlInfoTest, DeclarationRule) {
    struct Case {
        std::wstring text;
        std::wstring stored;
    } cases[] = {
        {L"", L""},
        {L"<a/>", kDecl + L"<a/>"},
        {L"<?xml version=\"1.0\"?><a/>", L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>"},
        {L"<?XML version=\"1.0\"?><a/>", L"<?XML version=\"1.0\" encoding=\"windows-1251\"?><a/>"},
        {L"<?xml version=\"1.0\" standalone=\"yes\"?><a/>",
         L"<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?><a/>"},
        {L"<?xml version=\"1.0\"?><a encoding=\"x\"/>",
         L"<?xml version=\"1.0\"?><a encoding=\"x\"/>"},
        {L"<?xml version=\"1.0\"", L"<?xml version=\"1.0\""},
        {kMark + L"<?xml version=\"1.0\"?><a/>",
         kMark + L"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"},
        {kMark + L"<a/>", kMark + L"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"},
        {L"<?x", kDecl + L"<?x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<const std::wstring&>(XmlInfo(c.text)), c.stored) << c.text;
        XmlInfo assigned;
        assigned = c.text;
        EXPECT_EQ(static_cast<const std::wstring&>(assigned), c.stored);
    }
    XmlInfo x;
    EXPECT_EQ(static_cast<const std::wstring&>(x), L"");
    static_cast<std::wstring&>(x) = L"<b/>";  // through the reference: unchecked
    EXPECT_EQ(static_cast<const std::wstring&>(x), L"<b/>");
    // Equality compares stored text: the left side gains the declaration, the right side already
    // has it.
    EXPECT_EQ(XmlInfo(L"<a/>"), XmlInfo(kDecl + L"<a/>"));
}

TEST(XmlInfoTest, Streams) {
    XmlInfo x;
    std::wistringstream win(L"<a>one two</a>\n");
    win >> x;
    EXPECT_EQ(static_cast<const std::wstring&>(x), kDecl + L"<a>one two</a>\n");
    // C8 EC FF are the three Cyrillic letters in Windows-1251, one byte each; the write below must
    // give the same bytes back.
    std::istringstream in("<a>\xC8\xEC\xFF</a>");
    in >> x;
    EXPECT_EQ(static_cast<const std::wstring&>(x), kDecl + L"<a>Имя</a>");
    std::ostringstream out;
    out << x;
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xC8\xEC\xFF</a>");
    // These characters have no Windows-1251 code, so the write must throw rather than substitute
    // something.
    std::ostringstream unencodable;
    EXPECT_THROW(unencodable << XmlInfo(L"<a>日本</a>"), Exception);
}

}  // namespace
}  // namespace ovra
