/*
 * Checks the identifier's text form in both directions, its ordering and its stream operators. A
 * table writes each identifier and parses the same text back, and further checks cover commas in
 * the name, an empty name and refused text.
 */
#include "base/values/object_id.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/text/exception.h"

namespace ovra {
namespace {

std::wstring Text(const ObjectId& id) {
    std::wstring text;
    Stringify<ObjectId>::ToString(StlContainerAllocator<std::wstring>(text), id);
    return text;
}

TEST(ObjectIdTest, TextForm) {
    struct Case {
        ObjectId id;
        const wchar_t* text;
    } cases[] = {
        {ObjectId(), L"null"},
        {ObjectId(5L), L"5"},
        {ObjectId(L"A", 42L), L"42,A"},
        {ObjectId(L"A", boost::optional<long>()), L"null,A"},
        {ObjectId(L"a,b c", -7L), L"-7,a,b c"},
        {ObjectId(boost::optional<long>(INT64_MIN)), L"-9223372036854775808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.id), c.text);
        EXPECT_EQ(DeStringify<ObjectId>::FromString(StringView(c.text)), c.id) << c.text;
    }
    EXPECT_EQ(DeStringify<ObjectId>::FromString(StringView(L"null,a,b")),
              ObjectId(L"a,b", boost::optional<long>()));
    // The empty name after the comma equals no name, so this text is readable but is never
    // written.
    EXPECT_EQ(DeStringify<ObjectId>::FromString(StringView(L"7,")), ObjectId(7L));
    // Case matters, an empty head does not mean null, a leading blank is refused, and the last
    // number exceeds 9223372036854775807.
    for (const wchar_t* bad : {L"Null", L"", L"x,1", L" 5", L"99999999999999999999"})
        EXPECT_THROW(DeStringify<ObjectId>::FromString(StringView(bad)), DeStringifyError) << bad;
}

TEST(ObjectIdTest, Order) {
    EXPECT_LT(ObjectId(L"a", 100L), ObjectId(L"b", 1L));
    // An empty optional is less than one with a value, so no number sorts before even a negative
    // one.
    EXPECT_LT(ObjectId(L"a", boost::optional<long>()), ObjectId(L"a", -100L));
    EXPECT_LT(ObjectId(L"a", -1L), ObjectId(L"a", 1L));
    EXPECT_FALSE(ObjectId(L"a", 1L) < ObjectId(L"a", 1L));
    EXPECT_NE(ObjectId(L"a", 1L), ObjectId(L"a", boost::optional<long>()));
}

TEST(ObjectIdTest, Streams) {
    std::wostringstream wout;
    wout << ObjectId(L"Имя", 3L);
    EXPECT_EQ(wout.str(), L"3,Имя");
    std::wistringstream win(L"4,first second");
    ObjectId id;
    // Extraction stops at the blank, so "second" stays in the stream.
    win >> id;
    EXPECT_EQ(id, ObjectId(L"first", 4L));

    std::ostringstream out;
    out << ObjectId(L"Имя", 3L);
    EXPECT_EQ(out.str(), "3,\xC8\xEC\xFF");
    std::istringstream back(out.str());
    EXPECT_THROW(back >> id, Exception);  // byte input is ASCII only
    std::istringstream ascii("null,x");
    ascii >> id;
    EXPECT_EQ(id, ObjectId(L"x", boost::optional<long>()));
    std::istringstream bad("nil");
    EXPECT_THROW(bad >> id, DeStringifyError);
    std::ostringstream unencodable;
    // Windows-1251 has no codes for these characters.
    EXPECT_THROW(unencodable << ObjectId(L"日本", 1L), Exception);
}

}  // namespace
}  // namespace ovra
