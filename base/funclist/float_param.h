// ovra::detail::FloatParam<T>: the parameter object for float and double. Like the integral
// parameters it offers its value as float, double or a boost::optional of either, checks
// ranges exactly (NaN and the infinities fit only their own type) and writes back what the
// callee stored. A parameter that holds its own value keeps a separate copy per type: what
// the callee stores through the other type stays in that copy.
//
//   double d = 1e300;
//   ovra::detail::FloatParam<double> p(d);
//   p.TryCastTo(ovra::TypeIndex(typeid(float)));   // throws: 1e300 does not fit a float
#pragma once

#include <boost/optional/optional.hpp>
#include <tuple>

#include "base/funclist/param.h"

namespace ovra::detail {

// One target type U of a parameter whose stored type is S.
template <class S, class U>
struct FloatSlot {
    S* variable = nullptr;
    boost::optional<S>* optional = nullptr;
    boost::optional<U> value;
    // Bit 0: handed out, written back on restore. Bit 1: the value given at construction
    // does not fit U.
    unsigned char flags = 0;
};

template <class T>
class FloatParam : public IParam {
public:
    explicit FloatParam(T& variable);
    explicit FloatParam(boost::optional<T>& optional);
    // The own slot holds the value; the other holds it converted, or is marked when it does
    // not fit (an error only once that type is asked for).
    explicit FloatParam(const T& value);
    explicit FloatParam(const boost::optional<T>& value);
    ~FloatParam() override;

    // Both slot values and every bound optional become 0; a bound variable is kept.
    void Init();

    void ReadValue(const IObjectReader& reader, FieldType type) override;
    void WriteValue(IObjectWriter& writer, const IFldFormat* format) const override;
    FieldType Type() const override;
    bool CanBeCastedTo(const TypeIndex& type) const override;
    void* TryCastTo(const TypeIndex& type) override;

protected:
    void DoRestore() override;

private:
    using Slots = std::tuple<FloatSlot<T, float>, FloatSlot<T, double>>;
    FloatSlot<T, T>& Own() { return std::get<FloatSlot<T, T>>(slots_); }
    const FloatSlot<T, T>& Own() const { return std::get<FloatSlot<T, T>>(slots_); }
    void Hold(const T& value);

    Slots slots_;
};

extern template class FloatParam<float>;
extern template class FloatParam<double>;

}  // namespace ovra::detail
