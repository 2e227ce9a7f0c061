// ovra::detail::IntegralParam<T>: the parameter object for the ten native integer types. It
// offers its value as any of the ten, plain or in a boost::optional, with exact range checks,
// and after the call writes back what the callee stored. It binds a caller's variable or
// optional (in/out), or holds a value of its own.
//
//   int x = 70000;
//   ovra::detail::IntegralParam<int> p(x);
//   long* l = static_cast<long*>(p.TryCastTo(ovra::TypeIndex(typeid(long))));   // 70000
//   *l = 5;
//   p.Restore();                                                                 // x == 5
//   p.TryCastTo(ovra::TypeIndex(typeid(short)));  // throws: 70000 does not fit a short
//
// IntegralParam<long long> and IntegralParam<unsigned long long> store long and unsigned long.
#pragma once

#include <boost/optional/optional.hpp>
#include <cstdint>
#include <tuple>

#include "base/funclist/param.h"

namespace ovra::detail {

template <class T>
struct IntegralStoredType {
    using type = T;
};
template <>
struct IntegralStoredType<long long> {
    using type = long;
};
template <>
struct IntegralStoredType<unsigned long long> {
    using type = unsigned long;
};

// One target type U of a parameter whose stored type is S.
template <class S, class U>
struct IntegralSlot {
    S* variable = nullptr;
    boost::optional<S>* optional = nullptr;
    boost::optional<U> value;
    // Bit 0: the value was handed out and is written back on restore.
    unsigned char flags = 0;
};

template <class T>
class IntegralParam : public IParam {
public:
    using Stored = typename IntegralStoredType<T>::type;

    // In/out over the caller's variable: every slot reads and writes it back.
    explicit IntegralParam(Stored& variable);
    // In/out over the caller's optional.
    explicit IntegralParam(boost::optional<Stored>& optional);
    // Holds the value; what the callee changes goes back into the held value.
    explicit IntegralParam(const Stored& value);
    explicit IntegralParam(const boost::optional<Stored>& value);
    ~IntegralParam() override;

    // Binds every slot but the own one to the own slot's value, clearing their flags.
    void UpdateSources();
    // Every slot's value and every bound optional become 0; a bound variable is kept.
    void Init();

    void ReadValue(const IObjectReader& reader, FieldType type) override;
    void WriteValue(IObjectWriter& writer, const IFldFormat* format) const override;
    FieldType Type() const override;
    bool CanBeCastedTo(const TypeIndex& type) const override;
    // Throws the range error when the value does not fit the type, and the not-initialised
    // error when a plain type is asked of an empty value.
    void* TryCastTo(const TypeIndex& type) override;

protected:
    // Writes back every handed-out slot in slot order; throws the range error for a value
    // that does not fit the stored type and the null-value error for an emptied variable.
    void DoRestore() override;

private:
    template <class U>
    using Slot = IntegralSlot<Stored, U>;
    using Slots = std::tuple<Slot<short>, Slot<int>, Slot<long>, Slot<long long>,
                             Slot<unsigned short>, Slot<unsigned int>, Slot<unsigned long>,
                             Slot<unsigned long long>, Slot<signed char>, Slot<unsigned char>>;

    Slot<Stored>& Own() { return std::get<Slot<Stored>>(slots_); }
    const Slot<Stored>& Own() const { return std::get<Slot<Stored>>(slots_); }

    Slots slots_;
};

extern template class IntegralParam<signed char>;
extern template class IntegralParam<short>;
extern template class IntegralParam<int>;
extern template class IntegralParam<long>;
extern template class IntegralParam<long long>;
extern template class IntegralParam<unsigned char>;
extern template class IntegralParam<unsigned short>;
extern template class IntegralParam<unsigned int>;
extern template class IntegralParam<unsigned long>;
extern template class IntegralParam<unsigned long long>;

}  // namespace ovra::detail
