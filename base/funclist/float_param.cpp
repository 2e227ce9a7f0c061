/*
 * Serves one floating-point value as float, double or an optional of either through two slots, one
 * per target type. A parameter is either bound to the caller's variable or optional, or holds its
 * own value in the slots. TryCastTo fills a bound slot from its source and returns a pointer into
 * the slot; DoRestore then carries what the callee left there back to the source. Serialization
 * bypasses this exchange and works on the source, or on the slot of type T when nothing is bound.
 */
#include "base/funclist/float_param.h"

#include <limits>
#include <type_traits>

#include "base/funclist/param_errors.h"
#include "base/serialization/custom_form.h"
#include "base/serialization/float_value_forms.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/text/destringify.h"

namespace ovra::detail {
namespace {

// For a double going to float, 1e300 exceeds the bound of about 3.4e38 and is refused. NaN fails
// both comparisons and an infinity lies beyond the bound, so neither converts to the other type.
template <class U, class S>
bool FitsFloat(S value) {
    if constexpr (std::is_same_v<U, S>) {
        return true;  // NaN included
    } else {
        const long double wide = value;
        const long double bound = std::numeric_limits<U>::max();
        return wide >= -bound && wide <= bound;
    }
}

template <class S, class U>
bool BoundToNothing(const FloatSlot<S, U>& slot) {
    return !slot.variable && !slot.optional;
}

// The comma fold runs left to right, so the float slot is visited before the double slot.
template <class Slots, class F>
void ForEach(Slots& slots, F&& f) {
    std::apply([&](auto&... slot) { (f(slot), ...); }, slots);
}

// Returns null only for a type this slot does not serve; a value that cannot be offered throws
// instead. An empty source is an error for a plain U, but an optional request receives an empty
// optional.
template <class S, class U>
void* HandOut(FloatSlot<S, U>& slot, const TypeIndex& type) {
    using Optional = boost::optional<U>;
    const bool plain = type == typeid(U);
    if (!plain && type != typeid(Optional)) return nullptr;
    if (BoundToNothing(slot)) {
        // Bit 1 was set by Hold, so the misfit surfaces only now that this type is requested.
        if (slot.flags & 2) ThrowParamRangeError(typeid(S), plain ? typeid(U) : typeid(Optional));
        if (plain && !slot.value) ThrowParamNotInitializedError(typeid(S));
    } else {
        // The source is read anew on each request, so the slot shows its current value and not the
        // one at construction.
        boost::optional<S> source;
        if (slot.variable)
            source = *slot.variable;
        else
            source = *slot.optional;
        if (plain && !source) ThrowParamNotInitializedError(typeid(S));
        if (source && !FitsFloat<U>(*source))
            ThrowParamRangeError(typeid(S), plain ? typeid(U) : typeid(Optional));
        if (source)
            slot.value = static_cast<U>(*source);
        else
            slot.value = boost::none;
    }
    slot.flags |= 1;
    // Both pointers lead into the same slot, and a plain request gets here only with a value
    // present. They must not outlive the parameter.
    return plain ? static_cast<void*>(&*slot.value) : static_cast<void*>(&slot.value);
}

template <class S, class U>
void WriteBack(FloatSlot<S, U>& slot) {
    // Slots never handed out are skipped, so a bound source the callee did not ask for stays as it
    // is. A held value has nowhere to go back to.
    if (!(slot.flags & 1) || BoundToNothing(slot)) return;
    S narrowed{};
    if (slot.value) {
        if constexpr (std::is_same_v<S, U>) {
            narrowed = *slot.value;
        } else {
            try {
                // Narrowing is done before the source is assigned, so a range error leaves the
                // source unchanged. The error is rethrown as one that names both types.
                narrowed = CheckedNarrow<S>(*slot.value);
            } catch (const Exception&) {
                ThrowParamRangeError(typeid(S), typeid(U));
            }
        }
    }
    if (slot.variable) {
        // A plain variable cannot express an empty value, whereas a bound optional is simply
        // emptied.
        if (!slot.value) ThrowParamNullValueError();
        *slot.variable = narrowed;
    } else if (slot.value) {
        *slot.optional = narrowed;
    } else {
        *slot.optional = boost::none;
    }
}

}  // namespace

template <class T>
FloatParam<T>::FloatParam(T& variable) {
    ForEach(slots_, [&](auto& slot) { slot.variable = &variable; });
}

template <class T>
FloatParam<T>::FloatParam(boost::optional<T>& optional) {
    ForEach(slots_, [&](auto& slot) { slot.optional = &optional; });
}

template <class T>
FloatParam<T>::FloatParam(const T& value) {
    Hold(value);
}

template <class T>
FloatParam<T>::FloatParam(const boost::optional<T>& value) {
    // An empty optional leaves both slots empty without bit 1, so a plain request later reports a
    // missing value, not a range error.
    if (value) Hold(*value);
}

template <class T>
void FloatParam<T>::Hold(const T& value) {
    ForEach(slots_, [&](auto& slot) {
        using U = typename std::decay_t<decltype(slot.value)>::value_type;
        // Holding the double 1e300 fills the double slot, while the float slot stays empty and
        // gets bit 1.
        if (FitsFloat<U>(value))
            slot.value = static_cast<U>(value);
        else
            slot.flags |= 2;
    });
}

template <class T>
FloatParam<T>::~FloatParam() {
    ForEach(slots_, [](auto& slot) { slot.value = boost::none; });
}

template <class T>
void FloatParam<T>::Init() {
    ForEach(slots_, [](auto& slot) {
        slot.value = 0;
        if (slot.optional) *slot.optional = 0;
    });
}

template <class T>
void FloatParam<T>::ReadValue(const IObjectReader& reader, FieldType) {
    FloatSlot<T, T>& own = Own();
    if (own.variable) return ovra::ReadValue(reader, *own.variable);
    boost::optional<T>& target = own.optional ? *own.optional : own.value;
    // A custom reader for the whole optional takes precedence and decides itself what null means.
    if (auto* custom = reader.TryGetCustomReader<boost::optional<T>>()) {
        custom->ReadObject(target);
        return;
    }
    if (reader.Type() == IObjectReader::Null) {
        target = boost::none;
        return;
    }
    // The optional must hold a value before it can be dereferenced for reading.
    target = T(0);
    ovra::ReadValue(reader, *target);
}

template <class T>
void FloatParam<T>::WriteValue(IObjectWriter& writer, const IFldFormat*) const {
    // For a bound parameter this writes the source, so what the callee stored in a slot shows up
    // only after the restore.
    const FloatSlot<T, T>& own = Own();
    if (own.variable) return ovra::WriteValue(writer, *own.variable, nullptr);
    const boost::optional<T>& source = own.optional ? *own.optional : own.value;
    if (auto* custom = writer.TryGetCustomWriter<boost::optional<T>>()) {
        custom->WriteObject(source);
        return;
    }
    if (!source) return writer.WriteNullElem();
    ovra::WriteValue(writer, *source, nullptr);
}

template <class T>
FieldType FloatParam<T>::Type() const {
    return (std::is_same_v<T, float> ? ftFLOAT : ftDOUBLE);
}

// Judges the type alone; TryCastTo may still throw for the same type because of the value.
template <class T>
bool FloatParam<T>::CanBeCastedTo(const TypeIndex& type) const {
    return type == typeid(float) || type == typeid(double) ||
           type == typeid(boost::optional<float>) || type == typeid(boost::optional<double>);
}

template <class T>
void* FloatParam<T>::TryCastTo(const TypeIndex& type) {
    if (void* value = HandOut(std::get<0>(slots_), type)) return value;
    return HandOut(std::get<1>(slots_), type);
}

template <class T>
void FloatParam<T>::DoRestore() {
    // If both types were handed out, both slots write to the source, and the double slot, being
    // second, decides the final value.
    ForEach(slots_, [](auto& slot) { WriteBack(slot); });
}

// The member definitions are visible only here and the header declares these two instantiations
// extern, so another T would not link.
template class FloatParam<float>;
template class FloatParam<double>;

}  // namespace ovra::detail
