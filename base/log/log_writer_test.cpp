/*
 * Compares the writer's exact output with literal strings for object trees, number formats and the
 * length limit. Each case is a list of write calls that Written runs on a new writer, so no
 * separator or length carries over between cases. Where the limit stops a case, the marker "<EOF>"
 * shows the exact place.
 */
#include "base/log/log_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include "base/values/rpc_file.h"

namespace ovra {
namespace {

using Steps = std::function<void(LogWriter&)>;

// The text the steps write, with "<EOF>" where Eof stopped them.
std::wstring Written(const Steps& steps, unsigned long limit = 4096) {
    std::wstring text;
    StlContainerAllocator<std::wstring> out(text);
    {
        // The inner block ends the writer's life before text is returned, because its destructor
        // is what commits the output to the string.
        LogWriter writer(out, limit);
        try {
            steps(writer);
        } catch (const LogWriter::Eof&) {
            // WriteText skips the limit check, so the marker can be added past the limit without a
            // second Eof, and no comma comes before it.
            writer.WriteText(StringView(L"<EOF>"));
        }
    }
    return text;
}

TEST(LogWriterTest, TreesAndScalars) {
    struct Case {
        const char* name;
        Steps steps;
        std::wstring expected;
    };
    const Case cases[] = {
        {"object",
         [](LogWriter& w) {
             w.BeginWriteObject();
             w.BeginWriteObjectElem(L"a");
             w.WriteElem(1L);
             w.EndWriteObjectElem(L"a");
             // The comma before this name comes from the flag that closing "a" left set.
             w.BeginWriteObjectElem(L"b");
             w.BeginWriteArray();
             w.WriteElem(true);
             w.WriteNullElem();
             w.EndWriteArray();
             w.EndWriteObjectElem(L"b");
             w.EndWriteObject();
         },
         L"{\"a\":1,\"b\":[true,null]}"},
        {"nested arrays",
         [](LogWriter& w) {
             w.BeginWriteArray();
             for (long v : {1L, 2L}) {
                 w.BeginWriteArray();
                 w.WriteElem(v);
                 w.EndWriteArray();
             }
             // Empty containers count as elements too: closing one sets the flag, so the "[]"
             // after "{}" gets its comma.
             w.BeginWriteObject();
             w.EndWriteObject();
             w.BeginWriteArray();
             w.EndWriteArray();
             w.EndWriteArray();
         },
         L"[[1],[2],{},[]]"},
        {"texts unescaped",
         [](LogWriter& w) {
             w.BeginWriteArray();
             w.WriteElem(StringView(L"say \"hi\""));
             w.WriteElemAsIs(StringView(L"12.50"));
             w.WriteElem(-7L);
             // The largest 64-bit value, which takes the unsigned long overload and would not fit
             // in a signed long.
             w.WriteElem(18446744073709551615ul);
             w.EndWriteArray();
         },
         L"[\"say \"hi\"\",12.50,-7,18446744073709551615]"},
        {"file and stream without separator",
         [](LogWriter& w) {
             RpcFile file;
             // The 5 given here is the size that appears in the expected text.
             file.SetStream(std::make_shared<std::istringstream>("12345"), 5);
             std::istringstream stream("x");
             w.BeginWriteArray();
             w.WriteElem(1L);
             w.WriteElem(file);
             // The comma before 2 is owed to the earlier 1, since the file text left the flag as
             // it was.
             w.WriteElem(2L);
             w.WriteElem(static_cast<const std::istream&>(stream));
             w.EndWriteArray();
         },
         L"[1Файл размером 5 байт,2Бинарные данные.]"},
        {"own framing",
         [](LogWriter& w) {
             w.WriteElem(1L);
             // WriteText clears the flag set by 1, so 2 follows "; " without a comma.
             w.WriteText(StringView(L"; "));
             w.WriteElem(2L);
         },
         L"1; 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(c.steps), c.expected);
    }
}

TEST(LogWriterTest, Numbers) {
    constexpr unsigned int kDefault = IObjectWriter::kDefaultDigits;
    struct Case {
        double value;
        bool asFloat;
        unsigned int digits;
        std::wstring expected;
    };
    // The cases reach each formatting path: 3 is whole and below the bound, so it gets ".0";
    // 16777216 as a float is above 10^7 and is rounded to seven significant digits; 1e300 with 400
    // decimals cannot fit the 50-character buffer and falls back to the exponent form.
    const Case cases[] = {
        {3, false, kDefault, L"3.0"},
        {0.5, false, kDefault, L"0.5"},
        {-2, false, kDefault, L"-2.0"},
        {1e20, false, kDefault, L"1e+20"},
        {3.14159, false, 2, L"3.14"},
        {16777216, true, kDefault, L"1.677722e+07"},
        {0.1, true, kDefault, L"0.1"},
        {std::numeric_limits<double>::infinity(), false, kDefault, L"inf"},
        {1e300, false, 400, L"1e+300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Written([&](LogWriter& w) {
                      if (c.asFloat) {
                          // The cast selects the float overload; 0.1f is not exactly 0.1, but
                          // seven significant digits round it back to "0.1".
                          w.WriteElem(static_cast<float>(c.value), c.digits);
                      } else {
                          w.WriteElem(c.value, c.digits);
                      }
                  }),
                  c.expected);
    }
}

TEST(LogWriterTest, LimitStopsAfterTheCrossingElement) {
    // With limit 0 the first element still passes, because nothing has been written when it is
    // checked; the second one throws before its comma.
    EXPECT_EQ(Written(
                  [](LogWriter& w) {
                      w.WriteElem(StringView(L"long text"));
                      w.WriteElem(2L);
                  },
                  0),
              L"\"long text\"<EOF>");
    EXPECT_EQ(Written(
                  [](LogWriter& w) {
                      w.BeginWriteArray();
                      w.WriteElem(1000000L);
                      // "[1000000" is 8 characters, within the limit of 10, so this element is
                      // written whole and brings the text to 16. The closing bracket then throws,
                      // which leaves the array open in the expected text.
                      w.WriteElem(2000000L);
                      w.EndWriteArray();
                  },
                  10),
              L"[1000000,2000000<EOF>");
    // Exactly at the limit is not past it.
    EXPECT_EQ(Written(
                  [](LogWriter& w) {
                      w.WriteElem(12345L);
                      // The text is 5 characters long here, equal to the limit, so ",6" is still
                      // written; at 7 characters the next call throws.
                      w.WriteElem(6L);
                      w.WriteElem(7L);
                  },
                  5),
              L"12345,6<EOF>");
}

}  // namespace
}  // namespace ovra
