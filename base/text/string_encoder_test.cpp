/*
 * Pins down how a converter chosen by a run-time code page behaves: which code page values it
 * accepts, how copies behave, what the count argument means, and which errors come out. The
 * expected bytes are written as literals, so the tests check real code page contents and not just
 * that encoding and decoding undo each other. Texts with a NUL in the middle separate the pointer
 * forms, which stop there, from the string forms, which go on. The allocator forms are checked
 * twice, by the part they return and by the whole container they append to.
 */
#include "base/text/string_encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace ovra {
namespace {

TEST(StringEncoder, RefusesUnknownCodePagesAtConstruction) {
    // 8 is the first value past the valid range, and -1 would slip through a check of the upper
    // bound alone.
    for (int t : {8, -1, 100}) {
        try {
            StringEncoder encoder(static_cast<Encoding::Type>(t));
            ADD_FAILURE() << "constructed for " << t;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Unknown encoding");
        }
    }
    // The complement of the loop above: each value from 0 to 7 constructs and is reported back
    // unchanged.
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(StringEncoder(static_cast<Encoding::Type>(t)).GetEncoding(), t);
    }
}

TEST(StringEncoder, CopiesAndAssignmentsConvertTheSameWay) {
    auto source = std::make_unique<StringEncoder>(Encoding::KOI8R);
    StringEncoder copy(*source);
    // Starts with a different code page, one that has no ж, so the checks below pass for it only
    // if assignment replaced the implementation.
    StringEncoder assigned(Encoding::ASCII);
    assigned = *source;
    source.reset();  // the copies own their own implementations
    for (const StringEncoder* e : {&copy, &assigned}) {
        EXPECT_EQ(e->GetEncoding(), Encoding::KOI8R);
        EXPECT_EQ(e->Encode(L"ж"), "\xD6");
        EXPECT_EQ(e->Decode("\xD6"), L"ж");
    }
    // Through the alias, source and target are one object; the assignment must not lose the
    // implementation it is copying from.
    StringEncoder& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned.Encode(L"ж"), "\xD6");
}

TEST(StringEncoder, CountsTakeAPrefixOrEverything) {
    const StringEncoder encoder(Encoding::Windows1251);
    const wchar_t* text = L"абв";
    EXPECT_EQ(encoder.Encode(text), "\xE0\xE1\xE2");
    EXPECT_EQ(encoder.Encode(text, 2), "\xE0\xE1");
    // The explicit length 3 keeps the NUL in the middle; without it the constructor would stop
    // after the first letter.
    const std::wstring with_nul(L"а\0б", 3);
    EXPECT_EQ(encoder.Encode(with_nul), std::string("\xE0\0\xE1", 3));  // a string is whole
    EXPECT_EQ(encoder.Encode(with_nul.c_str()), "\xE0");                // a pointer runs to NUL

    const std::string bytes("\xE0\0\xE1", 3);
    EXPECT_EQ(encoder.Decode(bytes), std::wstring(L"а\0б", 3));
    EXPECT_EQ(encoder.Decode(bytes.c_str()), L"а");
    // A count also cuts a string short: 1 of the 3 bytes is decoded.
    EXPECT_EQ(encoder.Decode(bytes, 1), L"а");
    EXPECT_EQ(encoder.Decode("\xE0"), L"\u0430");
    EXPECT_EQ(encoder.Encode(L"\u0430"), "\xE0");
}

TEST(StringEncoder, AllocatorFormsAppendAndReturnTheirPart) {
    // Two bytes per character here, high byte first, so L"A" becomes 00 41 and the sizes below are
    // twice the character counts.
    const StringEncoder encoder(Encoding::UTF16BE);
    std::string bytes = "<";
    EXPECT_EQ(encoder.Encode(StlContainerAllocator<std::string>(bytes), L"AB", 1).to_string(),
              std::string("\0A", 2));
    EXPECT_EQ(encoder.Encode(StlContainerAllocator<std::string>(bytes), std::wstring(L"B")).size(),
              2u);
    // The initial "<" is kept and each call adds 2 bytes: 1 + 2 + 2 = 5.
    EXPECT_EQ(bytes, std::string("<\0A\0B", 5));

    std::wstring text = L"<";
    // Skips the "<" and decodes the 2 bytes of "A"; the data starts with a NUL byte, so the count
    // has to be given.
    EXPECT_EQ(encoder.Decode(StlContainerAllocator<std::wstring>(text), bytes.data() + 1, 2), L"A");
    EXPECT_EQ(encoder.Decode(StlContainerAllocator<std::wstring>(text), std::string("\0B", 2)),
              L"B");
    EXPECT_EQ(text, L"<AB");
}

TEST(StringEncoder, InvalidInputThrowsInEveryForm) {
    const StringEncoder ascii(Encoding::ASCII);
    // The first character is valid ASCII and the second is not, so the error arises after some
    // input has already been accepted.
    const std::wstring text = L"aé";
    std::string out;
    const StlContainerAllocator<std::string> target(out);
    // ADD_FAILURE records the failure without throwing, so the remaining calls are still checked;
    // an exception of another type leaves the lambda and fails the test.
    const auto check = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const EncodeException& e) {
            EXPECT_EQ(e.ErrorMessage(),
                      L"Во входных данных встречена недопустимая последовательность.");
            EXPECT_EQ(e.ErrorUserMessage(), L"Ошибка при перекодировке текста");
        }
    };
    check([&] { ascii.Encode(text.c_str()); });
    check([&] { ascii.Encode(text); });
    check([&] { ascii.Encode(target, text.c_str()); });
    check([&] { ascii.Encode(target, text); });
    // 0x80 is the first byte value outside 7-bit ASCII.
    check([&] { ascii.Decode("a\x80"); });

    const StringEncoder cp866(Encoding::CP866);
    try {
        // CP866 has no euro sign.
        cp866.Encode(L"€");
        ADD_FAILURE() << "no exception";
    } catch (const EncodeException& e) {
        EXPECT_TRUE(e.ErrorUserMessage().empty());  // libiconv errors carry no user message
    }
}

}  // namespace
}  // namespace ovra
