/*
 * These tests pin down how a FloatParam converts between its stored type and float, double or a
 * boost::optional of either. A typed pointer is taken with As, the value behind it is read or
 * changed, and for a parameter bound to a variable Restore carries the change back. Shared helpers
 * supply edge values and decide which conversions must succeed, so each pair of types is checked
 * against the same rule. The last two tests contrast a held value, which keeps separate copies,
 * with a bound one, which writes through to its variable.
 */
#include "base/funclist/float_param.h"

#include <gtest/gtest.h>

#include <boost/optional/optional.hpp>
#include <boost/optional/optional_io.hpp>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "base/funclist/funclist_test_support.h"
#include "base/funclist/param_casts.h"

namespace ovra {
namespace {

using detail::FloatParam;
using detail::NativeTypeName;
using funclist_test::As;
using funclist_test::DoubleReader;
using funclist_test::ForEachType;
using funclist_test::RangeError;
using funclist_test::RecordingWriter;

// Zero, ordinary values and the edges of T. For double it adds values around the float limit.
template <class T>
std::vector<T> Candidates() {
    using L = std::numeric_limits<T>;
    std::vector<T> values{
        0,        1.5,       -2.25,    L::quiet_NaN(), L::infinity(), -L::infinity(),
        L::max(), -L::max(), L::min(), L::denorm_min()};
    if constexpr (std::is_same_v<T, double>) {
        const double floatMax = std::numeric_limits<float>::max();
        // The double just above the float maximum must be refused, although rounding to nearest
        // would bring it back to that maximum. 1e-50 must be accepted and becomes 0 as a float.
        values.insert(values.end(), {1e300, -1e300, 1e-50, floatMax, -floatMax,
                                     std::nextafter(floatMax, 1e300), 3.25});
    }
    return values;
}

// Between different types NaN and the infinities do not fit, even from float to double: NaN
// compares false with everything and infinity exceeds the maximum. Within one type every value
// fits.
template <class U, class S>
bool Fits(S v) {
    if constexpr (std::is_same_v<U, S>)
        return true;
    else
        return std::fabs(static_cast<long double>(v)) <= std::numeric_limits<U>::max();
}

template <class U, class S>
bool SameValue(U got, S want) {
    // NaN is unequal to itself and needs its own check. Other values are compared after
    // conversion, so precision lost by narrowing is accepted.
    if (std::isnan(want)) return std::isnan(got);
    return got == static_cast<U>(want);
}

using Floats = std::tuple<float, double>;

TEST(FloatParam, HandsOutFloatAndDoubleWithExactRangeChecks) {
    ForEachType<Floats>([&]<class S>() {
        ForEachType<Floats>([&]<class U>() {
            for (S v : Candidates<S>()) {
                const bool fits = Fits<U>(v);
                S variable = v;
                FloatParam<S> bound(variable);
                FloatParam<S> held(v);
                for (detail::IParam* param :
                     {static_cast<detail::IParam*>(&bound), static_cast<detail::IParam*>(&held)}) {
                    // When the value does not fit, As throws before the comparison runs. An empty
                    // message therefore means that the cast succeeded.
                    const std::wstring plain = test::ThrownMessage(
                        [&] { EXPECT_TRUE(SameValue(*As<U>(*param), v)) << double(v); });
                    EXPECT_EQ(plain, fits ? L"" : RangeError(typeid(S), typeid(U)))
                        << typeid(S).name() << "->" << typeid(U).name() << " " << double(v);
                    const std::wstring optional = test::ThrownMessage([&] {
                        EXPECT_TRUE(SameValue(As<boost::optional<U>>(*param)->value(), v));
                    });
                    // The error names the optional type that was asked for, not the type inside
                    // it.
                    EXPECT_EQ(optional,
                              fits ? L"" : RangeError(typeid(S), typeid(boost::optional<U>)));
                }
            }
        });
    });
}

TEST(FloatParam, WritesBackOnlyValuesThatFitTheStoredType) {
    ForEachType<Floats>([&]<class S>() {
        ForEachType<Floats>([&]<class U>() {
            for (U w : Candidates<U>()) {
                // The 7 is a marker: a refused Restore must leave the variable as it was.
                S variable = 7;
                FloatParam<S> param(variable);
                *As<U>(param) = w;
                const std::wstring error = test::ThrownMessage([&] { param.Restore(); });
                if (Fits<S>(w)) {
                    EXPECT_EQ(error, L"");
                    EXPECT_TRUE(SameValue(variable, w));
                } else {
                    EXPECT_EQ(error, RangeError(typeid(S), typeid(U))) << double(w);
                    EXPECT_EQ(variable, 7);
                }
            }
        });
    });
}

TEST(FloatParam, HeldValuesKeepACopyPerType) {
    FloatParam<float> held(1.5f);
    *As<double>(held) = 2.5;
    // Restore does not carry the changed double copy over to the float, which is still 1.5.
    held.Restore();
    EXPECT_EQ(*As<float>(held), 1.5f);
    RecordingWriter writer;
    held.WriteValue(writer, nullptr);
    EXPECT_EQ(writer.items, std::vector<std::wstring>{L"f:1.5"});

    FloatParam<float> read(1.5f);
    // Reading replaces the float copy only. The double, first asked for afterwards, still comes
    // from the constructor's 1.5.
    read.ReadValue(DoubleReader(3.25), ftFLOAT);
    EXPECT_EQ(*As<float>(read), 3.25f);
    EXPECT_EQ(*As<double>(read), 1.5);

    // An empty optional can be handed out as an optional and is written as null, but asking for a
    // plain float throws.
    FloatParam<double> empty(boost::optional<double>{});
    EXPECT_FALSE(*As<boost::optional<float>>(empty));
    EXPECT_EQ(test::ThrownMessage([&] { As<float>(empty); }),
              L"Ошибка инициализации значения параметра. Значение параметра типа \"" +
                  NativeTypeName(typeid(double)) + L"\" не проинициализировано!");
    RecordingWriter nullWriter;
    empty.WriteValue(nullWriter, nullptr);
    EXPECT_EQ(nullWriter.items, std::vector<std::wstring>{L"null"});
}

TEST(FloatParam, BoundValuesReadWriteAndEmptying) {
    double d = 0;
    FloatParam<double> overVariable(d);
    overVariable.ReadValue(DoubleReader(3.25), ftDOUBLE);
    EXPECT_EQ(d, 3.25);
    RecordingWriter writer;
    overVariable.WriteValue(writer, nullptr);
    EXPECT_EQ(writer.items, std::vector<std::wstring>{L"d:3.25"});
    *As<boost::optional<float>>(overVariable) = boost::none;
    // A plain double has no way to hold null, so the emptied optional is refused at Restore.
    EXPECT_EQ(test::ThrownMessage([&] { overVariable.Restore(); }),
              L"Ошибка при восстановлении параметра целочисленного типа: null-значение");

    boost::optional<float> o = 2.0f;
    FloatParam<float> overOptional(o);
    *As<boost::optional<double>>(overOptional) = boost::none;
    // A bound optional can take the null. Init then fills it with zero instead of leaving it
    // empty.
    overOptional.Restore();
    EXPECT_FALSE(o);
    overOptional.Init();
    EXPECT_EQ(o, boost::optional<float>(0.0f));

    EXPECT_EQ(FloatParam<float>(1.0f).Type(), ftFLOAT);
    EXPECT_EQ(FloatParam<double>(1.0).Type(), ftDOUBLE);
    EXPECT_TRUE(overOptional.CanBeCastedTo(typeid(boost::optional<double>)));
    EXPECT_FALSE(overOptional.CanBeCastedTo(typeid(int)));
    // An unsupported type gives a null pointer here, not an exception.
    EXPECT_EQ(overOptional.TryCastTo(typeid(long)), nullptr);
}

}  // namespace
}  // namespace ovra
