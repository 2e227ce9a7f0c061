// The text value objects: strings and XML documents.
#include <gtest/gtest.h>

#include <sstream>

#include "base/fields/field_exceptions.h"
#include "base/fields/field_value.h"
#include "base/fields/fields_test_support.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;
using String = FieldValue<std::wstring>;
using Xml = FieldValue<XmlInfo>;

// 45 characters, all ASCII, so the declaration takes 45 bytes in Windows-1251.
const std::wstring kDeclaration = L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

TEST(TextFieldValueTest, StringTakesEveryTextLiterally) {
    // Starting from null shows that each text, even the empty one, marks the value present; a long
    // value would take the text null as null.
    for (const wchar_t* text : {L"null", L"", L"NULL"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(text)));
        String value(field_state::Make(field_state::kNull, false, false));
        value.FromString(StringView(text));
        EXPECT_TRUE(value.HasValue());
        EXPECT_EQ(value.Value(), text);
    }
    // The literal prints as null too, but equality goes by the state, where the two differ.
    String literal(L"null", false, false);
    String null(field_state::Make(field_state::kNull, false, false));
    EXPECT_EQ(literal.ToString(), L"null");
    EXPECT_FALSE(literal.IsEqual(null));

    String readOnly(L"a", false, true);
    EXPECT_EQ(ThrownMessage<FieldNotWritableException>([&] { readOnly.FromString(L"b"); }),
              L"Запрещена запись данных в поле!");
}

TEST(TextFieldValueTest, StringNarrowStreamsCarryWindows1251AndTakeTheWholeRest) {
    String word(L"привет", false, false);
    std::stringstream bytes;
    // Windows-1251 has one byte per Cyrillic letter, so six letters make six bytes.
    EXPECT_EQ(word.WriteTo(bytes), 6);
    EXPECT_EQ(bytes.str(), "\xEF\xF0\xE8\xE2\xE5\xF2");
    String back(field_state::Make(field_state::kNull, false, false));
    back.ReadFrom(bytes);
    EXPECT_EQ(back.Value(), L"привет");

    // Reading by words would stop after the first letter; the blanks and the closing line feed
    // belong to the text, which replaces the old one.
    std::istringstream spaced("a b c\n");
    back.ReadFrom(spaced);
    EXPECT_EQ(back.Value(), L"a b c\n");

    std::wistringstream wide(L" x\ty ");
    back.ReadFrom(wide);
    EXPECT_EQ(back.Value(), L" x\ty ");

    std::ostringstream none;
    // The character has no Windows-1251 byte. Encoding must fail before anything is written, or
    // the stream would hold part of a text.
    EXPECT_THROW(String(L"中", false, false).WriteTo(none), Exception);
    EXPECT_TRUE(none.str().empty());
}

// The string decodes the stream before its write check, the XML value checks first. Both refuse
// with the same message, so only the stream's position tells the orders apart.
TEST(TextFieldValueTest, ReadOnlyStringConsumesTheStreamWhileXmlLeavesItUntouched) {
    String readOnlyString(L"a", false, true);
    std::istringstream forString("abc");
    EXPECT_EQ(ThrownMessage([&] { readOnlyString.ReadFrom(forString); }),
              L"Запрещена запись данных в поле!");
    EXPECT_EQ(forString.peek(), std::char_traits<char>::eof());

    Xml readOnlyXml(XmlInfo(L"<a/>"), false, true);
    std::istringstream forXml("abc");
    EXPECT_EQ(ThrownMessage([&] { readOnlyXml.ReadFrom(forXml); }),
              L"Запрещена запись данных в поле!");
    EXPECT_EQ(forXml.tellg(), 0);
}

TEST(TextFieldValueTest, XmlCompletesTheDeclarationAndTakesNullAsNull) {
    Xml value(field_state::Make(field_state::kNull, false, false));
    value.FromString(L"<a/>");
    EXPECT_EQ(value.ToString(), kDeclaration + L"<a/>");
    // Empty text gets no declaration, yet the value is present; the text null is what makes it
    // null, unlike for strings.
    value.FromString(L"");
    EXPECT_TRUE(value.HasValue());
    EXPECT_EQ(value.ToString(), L"");
    value.FromString(L"null");
    EXPECT_FALSE(value.HasValue());

    Xml copy(field_state::Make(field_state::kNull, false, false));
    copy.Assign(Xml(XmlInfo(L"<b/>"), false, false));
    EXPECT_EQ(copy.ToString(), kDeclaration + L"<b/>");

    std::istringstream bytes("<c/>");
    copy.ReadFrom(bytes);
    EXPECT_EQ(copy.ToString(), kDeclaration + L"<c/>");
    std::ostringstream out;
    // 45 bytes of declaration and 4 of the element make 49.
    EXPECT_EQ(copy.WriteTo(out), static_cast<std::streamoff>(kDeclaration.size() + 4));
}

TEST(TextFieldValueTest, OrderingOfTextsAndRefusalForXml) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool less;
    };
    // Texts compare by code unit, without a locale: a prefix comes before the longer text, and Я
    // (U+042F) before а (U+0430).
    const Case cases[] = {{L"ab", L"abc", true}, {L"b", L"abc", false}, {L"abc", L"ab", false},
                          {L"a", L"a", false},   {L"", L"a", true},     {L"Я", L"а", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.a) + L"|" + c.b));
        EXPECT_EQ(String(c.a, false, false).IsLess(String(c.b, false, false)), c.less);
    }
    Xml xml(XmlInfo(L"<a/>"), false, false);
    // The refusal does not look at the contents, so even a value compared with itself throws.
    EXPECT_EQ(ThrownMessage([&] { xml.IsLess(xml); }),
              L"No comparison supported for this field type");
}

TEST(TextFieldValueTest, EqualTextsHashEqually) {
    // The operands are separate objects, so the hash has to come from the text and not from an
    // address.
    EXPECT_EQ(String(L"abc", false, false).Hash(), String(L"abc", false, false).Hash());
    EXPECT_TRUE(Xml(XmlInfo(L"<a/>"), false, false).IsEqual(Xml(XmlInfo(L"<a/>"), false, false)));
    EXPECT_EQ(Xml(XmlInfo(L"<a/>"), false, false).Hash(),
              Xml(XmlInfo(L"<a/>"), false, false).Hash());
}

}  // namespace
}  // namespace ovra
