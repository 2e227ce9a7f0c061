/*
 * Checks how UUIDs are written as text, parsed back, carried in an AnyValue and generated. Format
 * checks use the fixed id from Sequential, while round trips and generator checks draw fresh ids.
 * Parsing runs through a throwing and a non-throwing call, on wide and on byte text. The generator
 * tests collect ids in sets, where a repeat shows as a refused insert or a short count.
 */
#include "base/values/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "base/text/destringify.h"
#include "base/values/uuid_any_value.h"

namespace ovra {
namespace {

// Byte i holds the value i, so a swapped or dropped byte shows at once in the text: byte 10 must
// print as 0a.
boost::uuids::uuid Sequential() {
    boost::uuids::uuid id;
    for (int i = 0; i < 16; ++i) id.data[i] = static_cast<uint8_t>(i);
    return id;
}

TEST(Uuid, TextForms) {
    const boost::uuids::uuid id = Sequential();
    EXPECT_EQ(UUIDToStringWithHyphen(id), L"00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(UUIDToStringWithoutHyphen(id), L"000102030405060708090a0b0c0d0e0f");
    // 32 digits and 4 hyphens fill the array exactly, leaving no room for a terminating zero; the
    // result is therefore read through the returned object.
    wchar_t wide[36];
    EXPECT_EQ(UUIDToStringWithHyphen(id, wide).to_string(),
              L"00010203-0405-0607-0809-0a0b0c0d0e0f");
    char narrow[32];
    EXPECT_EQ(UUIDToStringWithoutHyphen(id, narrow).to_string(),
              "000102030405060708090a0b0c0d0e0f");
    char narrowHyphen[36];
    EXPECT_EQ(UUIDToStringWithHyphen(id, narrowHyphen).size(), 36u);
}

TEST(Uuid, RoundTripsEveryForm) {
    for (int i = 0; i < 20; ++i) {
        const boost::uuids::uuid id = GenerateUUIDMt19937();
        EXPECT_EQ(UUIDFromString(UUIDToStringWithHyphen(id)), id);
        EXPECT_EQ(UUIDFromString(UUIDToStringWithoutHyphen(id)), id);
        // One buffer serves both forms, 36 characters and then 32, because each result is parsed
        // before the next call overwrites it.
        char narrow[36];
        EXPECT_EQ(UUIDFromString(UUIDToStringWithHyphen(id, narrow)), id);
        EXPECT_EQ(*TryUUIDFromString(UUIDToStringWithoutHyphen(id, narrow)), id);
    }
}

TEST(Uuid, ParserAcceptsExactlyTheKnownForms) {
    const boost::uuids::uuid id = Sequential();
    for (const wchar_t* good :
         {L"00010203-0405-0607-0809-0a0b0c0d0e0f", L"00010203-0405-0607-0809-0A0B0C0D0E0F",
          L"000102030405060708090a0b0c0d0e0f", L"{000102030405060708090a0b0c0d0e0f}",
          L"{00010203-0405-0607-0809-0a0b0c0d0e0f}"}) {
        const auto parsed = TryUUIDFromString(StringView(good));
        ASSERT_TRUE(parsed) << good;
        EXPECT_EQ(*parsed, id) << good;
    }
    // The entry with the letter g has the right 32 characters, so only a check of the digits
    // themselves can refuse it.
    for (const wchar_t* bad :
         {L"",
          L"00010203-0405060708090a0b0c0d0e0f",     // first hyphen only
          L"000102030-405-0607-0809-0a0b0c0d0e0f",  // hyphen after 9 digits
          L"000102030405060708090a0b0c0d0e0f}",     // closing brace only
          L"{000102030405060708090a0b0c0d0e0f",     // opening brace only
          L"000102030405060708090a0b0c0d0e0",       // 31 digits
          L"000102030405060708090a0b0c0d0e0f0",     // 33 digits
          L" 000102030405060708090a0b0c0d0e0f", L"000102030405060708090a0b0c0d0e0f ",
          L"00010203--0405-0607-0809-0a0b0c0d0e0f", L"0001020g0405060708090a0b0c0d0e0f",
          L"00010203-0405-0607-0809-0a0b0c0d0e0f-"}) {
        EXPECT_FALSE(TryUUIDFromString(StringView(bad))) << bad;
        // Copying each wchar_t into a char loses nothing here, as the listed texts are ASCII. The
        // temporary string lives until the parse returns.
        EXPECT_FALSE(TryUUIDFromString(BinaryStringView(std::string(bad, bad + wcslen(bad)))));
    }
}

TEST(Uuid, InvalidTextErrorNamesTheText) {
    // Handlers are tried in order, so the narrower class comes first; otherwise the Exception
    // handler could hide a wrong class.
    try {
        UUIDFromString(StringView(L""));
        FAIL() << "no exception";
    } catch (const DeStringifyError&) {
        FAIL() << "wrong class";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_NE(e.ErrorMessage().find(L"invalid uuid string: "), std::wstring::npos);
        EXPECT_EQ(e.ErrorUserMessage(), L"");
    }
    try {
        // The byte 0xFF never occurs in UTF-8; the message must show U+FFFD for it and keep its
        // neighbours.
        UUIDFromString(BinaryStringView("x\xFFy"));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.ErrorMessage().find(L"invalid uuid string: x\uFFFDy"), std::wstring::npos);
    }
}

TEST(Uuid, NullTextIsConversionError) {
    // The unary plus turns both lambdas into the same function pointer type, which the braced list
    // needs to deduce its element type.
    for (auto parse : {+[] { UUIDFromString(static_cast<const wchar_t*>(nullptr)); },
                       +[] { UUIDFromString(static_cast<const char*>(nullptr)); }}) {
        try {
            parse();
            FAIL() << "no exception";
        } catch (const DeStringifyError& e) {
            EXPECT_EQ(e.ErrorMessage(), L"null uuid string");
            EXPECT_EQ(e.ErrorCode(), -1);
        }
    }
}

TEST(Uuid, TravelsAsTextInDynamicValues) {
    using Converter = AnyValue::Converter<boost::uuids::uuid>;
    const boost::uuids::uuid id = Sequential();
    const AnyValue value = Converter::ConvertToAnyValue(id);
    ASSERT_EQ(value.GetType(), AnyValue::Text);
    EXPECT_EQ(value.TextRef(), L"00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(Converter::Convert(value), id);
    EXPECT_EQ(*Converter::TryConvert(value), id);

    const AnyValue integer(5L);
    EXPECT_FALSE(Converter::TryConvert(integer));
    EXPECT_THROW(Converter::Convert(integer), AnyValueWrongTypeException);
    const AnyValue text(L"not a uuid");
    EXPECT_FALSE(Converter::TryConvert(text));
    EXPECT_THROW(Converter::Convert(text), Exception);
}

// The version is the high half of byte 6 and the variant the top two bits of byte 8: 0x4A >> 4 is
// 4, 0xB3 >> 6 is 2.
void ExpectVersion4(const boost::uuids::uuid& id) {
    EXPECT_EQ(id.data[6] >> 4, 4);
    EXPECT_EQ(id.data[8] >> 6, 2);
}

TEST(Uuid, GeneratedAreRandomVersion4AndDistinct) {
    std::set<boost::uuids::uuid> seen;
    for (int i = 0; i < 200; ++i) {
        for (const auto& id : {GenerateUUIDRandomDevice(), GenerateUUIDMt19937()}) {
            ExpectVersion4(id);
            EXPECT_TRUE(seen.insert(id).second);
        }
    }
}

TEST(Uuid, GeneratorsAreSharedSafelyBetweenThreads) {
    // Sized before the threads start, so no element moves; each thread fills its own vector, and
    // only the generators are shared.
    std::vector<std::vector<boost::uuids::uuid>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& out : drawn) {
        threads.emplace_back([&out] {
            for (int i = 0; i < 500; ++i) {
                out.push_back(GenerateUUIDMt19937());
                out.push_back(GenerateUUIDRandomDevice());
            }
        });
    }
    // The vectors may be read only after every thread has ended.
    for (auto& t : threads) t.join();
    std::set<boost::uuids::uuid> all;
    for (const auto& out : drawn) all.insert(out.begin(), out.end());
    // 4 threads, 500 rounds and 2 ids a round make 4000; a duplicate would lower the count.
    EXPECT_EQ(all.size(), 4000u);
}

}  // namespace
}  // namespace ovra
