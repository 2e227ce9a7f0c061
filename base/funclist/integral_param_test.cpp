/*
 * Checks the integer parameter by running the ten native types against each other, both as stored
 * and as requested type, over values at the edges of their ranges. An independent comparison in
 * 128-bit arithmetic says which conversions must succeed; the others must throw with a message
 * that names both types. Further tests cover what the table cannot show: empty optionals, held
 * values, the order of the write-back, and serialization through the own slot. The pointers from
 * As lead into the parameter, so each parameter outlives their use.
 */
#include "base/funclist/integral_param.h"

#include <gtest/gtest.h>

#include <boost/optional/optional.hpp>
#include <boost/optional/optional_io.hpp>
#include <limits>
#include <string>
#include <tuple>

#include "base/files/test_temp_folder.h"
#include "base/funclist/funclist_test_support.h"
#include "base/funclist/param_casts.h"

namespace ovra {
namespace {

using detail::IntegralParam;
using detail::NativeTypeName;
using funclist_test::As;
using funclist_test::ForEachType;
using funclist_test::RangeError;
using funclist_test::RecordingWriter;
using funclist_test::ScalarReader;
using Int128 = __int128;

using AllIntegers = std::tuple<signed char, short, int, long, long long, unsigned char,
                               unsigned short, unsigned int, unsigned long, unsigned long long>;

// Int128 holds the limits of the signed and the unsigned types alike, so the comparison needs no
// conversion that could wrap. This keeps the expected result independent of the check in the
// parameter itself.
template <class T>
bool FitsIn(Int128 v) {
    return v >= Int128(std::numeric_limits<T>::min()) && v <= Int128(std::numeric_limits<T>::max());
}

// The edges of every width and sign, and the small values around zero.
const Int128 kCandidates[] = {std::numeric_limits<signed char>::min(),
                              std::numeric_limits<signed char>::max(),
                              std::numeric_limits<short>::min(),
                              std::numeric_limits<short>::max(),
                              std::numeric_limits<int>::min(),
                              std::numeric_limits<int>::max(),
                              std::numeric_limits<long>::min(),
                              std::numeric_limits<long>::max(),
                              std::numeric_limits<unsigned char>::max(),
                              std::numeric_limits<unsigned short>::max(),
                              std::numeric_limits<unsigned int>::max(),
                              std::numeric_limits<unsigned long>::max(),
                              -1,
                              0,
                              1,
                              70000,
                              300};

// The quoted type is the one the parameter stores, not the one that was asked for.
std::wstring NotInitialized(const std::type_info& stored) {
    return L"Ошибка инициализации значения параметра. Значение параметра типа \"" +
           NativeTypeName(stored) + L"\" не проинициализировано!";
}

TEST(IntegralParam, HandsOutEveryIntegerTypeWithExactRangeChecks) {
    // Guards against a table that skips nearly everything. With a 64-bit long, 104 pairs of a
    // stored type and a value it can hold, times ten requested types, give 1040 checks.
    int checked = 0;
    ForEachType<AllIntegers>([&]<class T>() {
        using S = typename IntegralParam<T>::Stored;
        ForEachType<AllIntegers>([&]<class U>() {
            for (Int128 v : kCandidates) {
                // A value the stored type cannot hold cannot be a source; 300, for example, is
                // skipped for a signed char.
                if (!FitsIn<S>(v)) continue;
                ++checked;
                const bool fits = FitsIn<U>(v);
                S variable = static_cast<S>(v);
                IntegralParam<T> plain(variable);
                const std::wstring plainError = test::ThrownMessage([&] {
                    U* out = As<U>(plain);
                    EXPECT_EQ(Int128(*out), v);
                });
                // An empty message stands for a call that threw nothing.
                EXPECT_EQ(plainError, fits ? L"" : RangeError(typeid(S), typeid(U)))
                    << typeid(T).name() << "->" << typeid(U).name() << " " << long(v);

                boost::optional<S> optional = static_cast<S>(v);
                IntegralParam<T> wrapped(optional);
                const std::wstring optionalError = test::ThrownMessage([&] {
                    auto* out = As<boost::optional<U>>(wrapped);
                    EXPECT_EQ(Int128(out->value()), v);
                });
                // The same value fails for the same reason, but the message names the optional as
                // the requested type.
                EXPECT_EQ(optionalError,
                          fits ? L"" : RangeError(typeid(S), typeid(boost::optional<U>)));
            }
        });
    });
    EXPECT_GT(checked, 1000);
}

TEST(IntegralParam, WritesBackOnlyValuesThatFitTheStoredType) {
    ForEachType<AllIntegers>([&]<class T>() {
        using S = typename IntegralParam<T>::Stored;
        ForEachType<AllIntegers>([&]<class U>() {
            for (Int128 w : kCandidates) {
                if (!FitsIn<U>(w)) continue;
                // Zero fits all ten types, so handing out always succeeds and only the write-back
                // is tested. It also shows below that a refused value did not reach the variable.
                S variable = 0;
                IntegralParam<T> param(variable);
                *As<U>(param) = static_cast<U>(w);
                const std::wstring error = test::ThrownMessage([&] { param.Restore(); });
                if (FitsIn<S>(w)) {
                    EXPECT_EQ(error, L"");
                    EXPECT_EQ(Int128(variable), w);
                } else {
                    // The stored type is named first here too, although the value travels from U
                    // to S.
                    EXPECT_EQ(error, RangeError(typeid(S), typeid(U)))
                        << typeid(T).name() << "<-" << typeid(U).name() << " " << long(w);
                    EXPECT_EQ(variable, 0);
                }
            }
        });
    });
}

TEST(IntegralParam, OptionalsAndHeldValues) {
    boost::optional<int> empty;
    IntegralParam<int> overEmpty(empty);
    // An empty source is a valid answer for an optional, while the plain type on the next line
    // must throw.
    EXPECT_FALSE(*As<boost::optional<short>>(overEmpty));
    EXPECT_EQ(test::ThrownMessage([&] { As<short>(overEmpty); }), NotInitialized(typeid(int)));

    // The callee empties a handed-out optional.
    int plain = 4;
    IntegralParam<int> overPlain(plain);
    *As<boost::optional<long>>(overPlain) = boost::none;
    EXPECT_EQ(test::ThrownMessage([&] { overPlain.Restore(); }),
              L"Ошибка при восстановлении параметра целочисленного типа: null-значение");
    // The error came before the assignment, so the variable keeps its 4.
    EXPECT_EQ(plain, 4);
    boost::optional<int> engaged = 4;
    // The same action as above, but an optional can take the empty state, so Restore succeeds and
    // clears the caller's object.
    IntegralParam<int> overOptional(engaged);
    *As<boost::optional<long>>(overOptional) = boost::none;
    overOptional.Restore();
    EXPECT_FALSE(engaged);

    // A held value takes the callee's changes; the caller's constant stays as it was.
    IntegralParam<int> held(7);
    long* asLong = As<long>(held);
    EXPECT_EQ(*asLong, 7);
    *asLong = 9;
    held.Restore();
    // WriteValue reads the own slot, so the 9 shows that the long slot was carried back into it.
    RecordingWriter writer;
    held.WriteValue(writer, nullptr);
    EXPECT_EQ(writer.items, std::vector<std::wstring>{L"9"});
    IntegralParam<short> heldEmpty(boost::optional<short>{});
    // The int request finds the emptiness through the slot's source, the short request in the own
    // slot itself; both paths must give the same message.
    EXPECT_EQ(test::ThrownMessage([&] { As<int>(heldEmpty); }), NotInitialized(typeid(short)));
    EXPECT_EQ(test::ThrownMessage([&] { As<short>(heldEmpty); }), NotInitialized(typeid(short)));
}

TEST(IntegralParam, LaterSlotsWinTheWriteBack) {
    int x = 1;
    IntegralParam<int> param(x);
    *As<short>(param) = 2;
    *As<long>(param) = 3;
    // The short slot precedes the long one in the tuple, so 2 is written first and 3 replaces it.
    // The order of the requests plays no part.
    param.Restore();
    EXPECT_EQ(x, 3);
    // Handed out again, a slot starts from the current source.
    EXPECT_EQ(*As<short>(param), 3);
}

TEST(IntegralParam, ReadsAndWritesThroughTheOwnSlot) {
    // The node is what the reader supplies, with none for a null element.
    struct Case {
        boost::optional<long> node;
        std::vector<std::wstring> written;  // after reading into a held optional
    };
    // 300 keeps its low byte, 300 - 256 = 44. -1 keeps its sign when cut to 8 bits and widened
    // again, and a null stays null on the way out.
    const Case cases[] = {
        {300, {L"44"}},
        {-1, {L"-1"}},
        {boost::none, {L"null"}},
    };
    for (const Case& c : cases) {
        IntegralParam<signed char> held(boost::optional<signed char>{});
        held.ReadValue(ScalarReader(c.node), ftINT8);
        RecordingWriter writer;
        held.WriteValue(writer, nullptr);
        EXPECT_EQ(writer.items, c.written);
    }
    signed char variable = 0;
    // Covers the separate path for a bound variable, which must cut the number in the same way.
    IntegralParam<signed char> overVariable(variable);
    overVariable.ReadValue(ScalarReader(300), ftINT8);
    EXPECT_EQ(variable, 44);

    unsigned short u = 65535;
    // All sixteen bits are set, so widening through a signed type would give -1.
    IntegralParam<unsigned short> unsignedParam(u);
    RecordingWriter writer;
    unsignedParam.WriteValue(writer, nullptr);
    EXPECT_EQ(writer.items, std::vector<std::wstring>{L"u65535"});

    boost::optional<int> filled = 5;
    IntegralParam<int> overOptional(filled);
    // Reading a null empties the caller's own optional instead of leaving the old 5.
    overOptional.ReadValue(ScalarReader(boost::none), ftINT32);
    EXPECT_FALSE(filled);
}

TEST(IntegralParam, TypesOffersAndInit) {
    EXPECT_EQ(IntegralParam<signed char>(1).Type(), ftINT8);
    // The field type reflects the width and not the sign.
    EXPECT_EQ(IntegralParam<unsigned short>(1).Type(), ftINT16);
    EXPECT_EQ(IntegralParam<int>(1).Type(), ftINT32);
    EXPECT_EQ(IntegralParam<unsigned long long>(1ul).Type(), ftINT64);

    IntegralParam<unsigned char> param(static_cast<unsigned char>(200));
    EXPECT_TRUE(param.CanBeCastedTo(typeid(boost::optional<unsigned char>)));
    EXPECT_TRUE(param.CanBeCastedTo(typeid(long long)));
    EXPECT_FALSE(param.CanBeCastedTo(typeid(float)));
    EXPECT_FALSE(param.CanBeCastedTo(typeid(double)));
    EXPECT_FALSE(param.CanBeCastedTo(typeid(bool)));
    // A type that is not offered gives null and no exception, even though 200 could be held by a
    // double.
    EXPECT_EQ(param.TryCastTo(typeid(double)), nullptr);

    int x = 12;
    IntegralParam<int> overVariable(x);
    overVariable.Init();
    // Init resets the slots but leaves the caller's variable alone.
    EXPECT_EQ(x, 12);
    boost::optional<short> o;
    IntegralParam<short> overOptional(o);
    overOptional.Init();
    // The optional was empty before, so Init has engaged it as well as set the number.
    EXPECT_EQ(o, boost::optional<short>(0));

    // The stored type of this parameter is long, so the constructor binds a long and the message
    // names long rather than long long.
    long wide = std::numeric_limits<long>::max();
    IntegralParam<long long> longLong(wide);
    EXPECT_EQ(test::ThrownMessage([&] { As<int>(longLong); }),
              RangeError(typeid(long), typeid(int)));
}

}  // namespace
}  // namespace ovra
