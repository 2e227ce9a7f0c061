// Every reader of JSON text reads a number as the double nearest to its text, as
// std::from_chars does, whatever the number of its digits.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/values/any_value.h"
#include "base/values/mixed_array.h"
#include "rpc/json_parse.h"
#include "rpc/json_sax.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

std::string Printed(const char* format, long double value) {
    std::vector<char> text(2000);
    const int n = std::snprintf(text.data(), text.size(), format, value);
    return std::string(text.data(), static_cast<std::size_t>(n));
}

std::string Printed(const char* format, double value) {
    std::vector<char> text(2000);
    const int n = std::snprintf(text.data(), text.size(), format, value);
    return std::string(text.data(), static_cast<std::size_t>(n));
}

std::string ToChars(double value, std::chars_format format) {
    char text[400];
    return std::string(text, std::to_chars(text, text + sizeof text, value, format).ptr);
}

// A finite double of any magnitude and sign.
double AnyDouble(std::mt19937_64& random) {
    for (;;) {
        const double d = std::bit_cast<double>(random());
        if (std::isfinite(d)) return d;
    }
}

// Number texts as writers of every kind write them.
std::vector<std::string> WrittenNumbers() {
    std::vector<std::string> texts = {
        "0.1", "13512.457999999999", "0.30000000000000004", "5e-324", "2.2250738585072014e-308",
        "1.7976931348623157e+308", "9007199254740993.0", "-0.0",
        "0.1000000000000000055511151231257827021181583404541015625",
        // Halfway between two doubles, and a hair either side of it.
        "9007199254740993.000000000000000000000000000000000000000000001",
        "9007199254740992.999999999999999999999999999999999999999999999",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124",
        "1.00000000000000011102230246251565404236316680908203126",
        // Integers at and above 2^64, and their positional forms with a fraction.
        "18446744073709551616", "18446744073709551617", "18446744073709552000",
        "18446744073709551616.0", "36893488147419103231", "123456789012345678901234567890",
        "340282366920938463463374607431768211455", "1" + std::string(300, '0'),
        "0." + std::string(320, '0') + "25", "-0.00000000000000000000000000000012345678901234567"};
    std::mt19937_64 random(83);
    for (int i = 0; i < 1000; ++i) {
        const double d = AnyDouble(random);
        texts.push_back(ToChars(d, std::chars_format::general));
        texts.push_back(Printed("%.17g", d));
        texts.push_back(Printed("%.20g", d));
        // A measurement of ordinary size, and its positional form.
        const double m = std::ldexp(static_cast<double>(random() >> 11), -(i % 80));
        texts.push_back(ToChars(m, std::chars_format::general));
        texts.push_back(Printed("%.20g", m));
        texts.push_back(ToChars(m, std::chars_format::fixed));
        // A whole number of 2^64 and above, as other languages write it.
        const double big =
            std::ldexp(static_cast<double>(random() >> 11 | 1ull << 52 | 1), 12 + i % 40);
        texts.push_back(ToChars(big, std::chars_format::fixed));
        texts.push_back(ToChars(big, std::chars_format::fixed) + ".0");
        texts.push_back(Printed("%.0f", big));
        if (i % 10 == 0) {
            // The exact expansion of a double, of the point halfway to the next one, and of
            // points just beside that.
            texts.push_back(Printed("%.800g", d));
            const long double next = std::nextafter(m, std::numeric_limits<double>::infinity());
            const long double half = (static_cast<long double>(m) + next) / 2;
            texts.push_back(Printed("%.800Lg", half));
            texts.push_back(Printed("%.800Lg", std::nextafter(half, 0.0L)));
            texts.push_back(Printed("%.800Lg", std::nextafter(half, next)));
            texts.push_back(Printed("%.25Lg", half));
        }
    }
    return texts;
}

double FromChars(const std::string& text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size()) << text;
    return value;
}

// The doubles a SAX handler receives; an integer is recorded as NaN.
struct Doubles : test::AcceptingJsonSaxHandler {
    bool Int64(int64_t) override {
        values.push_back(std::numeric_limits<double>::quiet_NaN());
        return true;
    }
    bool Double(double value) override {
        values.push_back(value);
        return true;
    }
    std::vector<double> values;
};

std::vector<double> ItemsOf(const IObjectReader& reader) {
    std::vector<double> values;
    reader.IterateArray([&](const IObjectReader& item) {
        double value = 0;
        item.Read(value);
        values.push_back(value);
    });
    return values;
}

std::vector<double> ItemsOf(const AnyValue& array) {
    std::vector<double> values;
    for (const AnyValue& item : array.ArrayRef()) values.push_back(item.AsFloat());
    return values;
}

// A JSON array of number texts and the double that std::from_chars reads from each.
struct Numbers {
    void Add(const std::string& text) {
        bytes += (texts.empty() ? "[" : ",") + text;
        texts.push_back(text);
        nearest.push_back(FromChars(text));
    }
    std::wstring Wide() const { return std::wstring(bytes.begin(), bytes.end()); }
    std::string bytes;
    std::vector<std::string> texts;
    std::vector<double> nearest;
};

TEST(JsonNumberReading, EveryReaderReadsTheNearestDouble) {
    Numbers all;
    // The dynamic values' own reader takes a number without point or exponent as an integer
    // (one beyond the signed range is refused): it is given the others.
    Numbers real;
    for (const std::string& text : WrittenNumbers()) {
        // Integers of 64 bits are integers to every reader.
        std::uint64_t integer = 0;
        const char* const end = text.data() + text.size();
        const auto [last, error] = std::from_chars(text.data() + (text[0] == '-'), end, integer);
        if (error == std::errc() && last == end) continue;
        all.Add(text);
        if (text.find_first_of(".eE") != std::string::npos) real.Add(text);
    }
    all.bytes += "]";
    real.bytes += "]";
    const std::wstring wide = all.Wide();

    const struct {
        const char* reader;
        std::function<std::vector<double>()> read;
        const Numbers& numbers;
    } readers[] = {
        {"JsonParse", [&] { return ItemsOf(*test::Parse(wide)); }, all},
        {"JsonParseUtf8",
         [&] {
             return ItemsOf(*std::unique_ptr<IObjectReader>(
                 JsonParseUtf8(all.bytes.data(), all.bytes.size(), 0)));
         },
         all},
        {"JsonSAXParse of wide text",
         [&] {
             Doubles handler;
             JsonSAXParse(StringView(wide), handler);
             return handler.values;
         },
         all},
        {"JsonSAXParse of UTF-8 bytes",
         [&] {
             Doubles handler;
             JsonSAXParse(BinaryStringView(all.bytes.data(), all.bytes.size()), Encoding::UTF8,
                          handler);
             return handler.values;
         },
         all},
        {"JsonSAXParse into a dynamic value",
         [&] { return ItemsOf(JsonSAXParse(StringView(wide))); }, all},
        {"AnyValue::FromString",
         [&] {
             AnyValue value;
             value.FromString(real.Wide());
             return ItemsOf(value);
         },
         real},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.reader);
        const std::vector<double> read = r.read();
        const std::vector<double>& nearest = r.numbers.nearest;
        ASSERT_EQ(read.size(), nearest.size());
        std::size_t misread = 0;
        for (std::size_t i = 0; i < read.size(); ++i) {
            if (std::bit_cast<std::uint64_t>(read[i]) == std::bit_cast<std::uint64_t>(nearest[i]))
                continue;
            if (++misread <= 3)
                ADD_FAILURE() << r.numbers.texts[i] << " read as " << Printed("%.17g", read[i])
                              << ", not " << Printed("%.17g", nearest[i]);
        }
        EXPECT_EQ(misread, 0u) << "of " << read.size();
    }
}

}  // namespace
}  // namespace ovra::rpc
