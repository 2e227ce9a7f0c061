/*
 * Converts one stored integer to and from the type a callee asks for. Each slot stands for one
 * target type and takes its value from a bound variable, a bound optional or, in a parameter that
 * holds its value, the own slot. TryCastTo copies the source into the matching slot, marks the
 * slot and returns its address; DoRestore later carries marked slots back to the source. Both
 * directions check the range before they store, while ReadValue cuts the number to the stored
 * width instead.
 */
#include "base/funclist/integral_param.h"

#include <type_traits>
#include <utility>

#include "base/funclist/param_errors.h"
#include "base/serialization/custom_form.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"

namespace ovra::detail {
namespace {

// True when the value lives in the slot itself. In a parameter bound to a variable or optional
// even the slot of the stored type is a copy that needs writing back.
template <class S, class U>
bool IsOwn(const IntegralSlot<S, U>& slot) {
    return std::is_same_v<S, U> && !slot.variable && !slot.optional;
}

// Visits the slots in tuple order, which also fixes the order of the write-back.
template <class Slots, class F>
void ForEachIntegralSlot(Slots& slots, F&& f) {
    std::apply([&](auto&... slot) { (f(slot), ...); }, slots);
}

// The address of the slot's value as U or boost::optional<U>; null when the type is neither.
template <class S, class U>
void* HandOutIntegral(IntegralSlot<S, U>& slot, const TypeIndex& type) {
    using Optional = boost::optional<U>;
    if (type == typeid(U)) {
        if (IsOwn(slot)) {
            if (!slot.value) ThrowParamNotInitializedError(typeid(S));
        } else {
            // The constructors give each slot that gets here one of the two sources, so the
            // optional may be followed when there is no variable.
            S v;
            if (slot.variable) {
                v = *slot.variable;
            } else {
                if (!*slot.optional) ThrowParamNotInitializedError(typeid(S));
                v = **slot.optional;
            }
            // Compares by mathematical value: -1 is refused for an unsigned int rather than
            // wrapped. A refusal leaves the slot as it was.
            if (!std::in_range<U>(v)) ThrowParamRangeError(typeid(S), typeid(U));
            slot.value = static_cast<U>(v);
        }
        slot.flags |= 1;
        return &*slot.value;
    }
    // Unlike the plain type, the optional can pass on an empty source, so this is no error here.
    if (type == typeid(Optional)) {
        if (!IsOwn(slot)) {
            boost::optional<S> source;
            if (slot.variable)
                source = *slot.variable;
            else
                source = *slot.optional;
            if (source && !std::in_range<U>(*source))
                ThrowParamRangeError(typeid(S), typeid(Optional));
            if (source)
                slot.value = static_cast<U>(*source);
            else
                slot.value = boost::none;
        }
        slot.flags |= 1;
        return &slot.value;
    }
    return nullptr;
}

template <class S, class U>
void WriteBackIntegral(IntegralSlot<S, U>& slot) {
    // An own slot was handed out by its own address, so the callee has already changed the held
    // value.
    if (!(slot.flags & 1) || IsOwn(slot)) return;
    // Checked before the source is touched: 300 stored through a long for a signed char throws and
    // leaves the source alone. Slots earlier in the order may already have been written back.
    if (slot.value && !std::in_range<S>(*slot.value)) ThrowParamRangeError(typeid(S), typeid(U));
    if (slot.variable) {
        if (!slot.value) ThrowParamNullValueError();
        *slot.variable = static_cast<S>(*slot.value);
    } else if (slot.value) {
        *slot.optional = static_cast<S>(*slot.value);
    } else {
        *slot.optional = boost::none;
    }
}

// Reads a 64-bit integer of the stored type's signedness, cut to S's width.
template <class S>
S ReadTruncated(const IObjectReader& reader) {
    // 300 is 256 + 44, so a signed char receives 44.
    if constexpr (std::is_signed_v<S>) {
        long v = 0;
        reader.Read(v);
        return static_cast<S>(v);
    } else {
        unsigned long v = 0;
        reader.Read(v);
        return static_cast<S>(v);
    }
}

// The signedness of S picks the overload, so an unsigned short of 65535 goes out as 65535 and not
// as -1.
template <class S>
void WriteWidened(IObjectWriter& writer, S value) {
    if constexpr (std::is_signed_v<S>)
        writer.WriteElem(static_cast<long>(value));
    else
        writer.WriteElem(static_cast<unsigned long>(value));
}

}  // namespace

template <class T>
IntegralParam<T>::IntegralParam(Stored& variable) {
    ForEachIntegralSlot(slots_, [&](auto& slot) { slot.variable = &variable; });
}

template <class T>
IntegralParam<T>::IntegralParam(boost::optional<Stored>& optional) {
    ForEachIntegralSlot(slots_, [&](auto& slot) { slot.optional = &optional; });
}

template <class T>
IntegralParam<T>::IntegralParam(const Stored& value) {
    Own().value = value;
    UpdateSources();
}

template <class T>
IntegralParam<T>::IntegralParam(const boost::optional<Stored>& value) {
    Own().value = value;
    UpdateSources();
}

template <class T>
IntegralParam<T>::~IntegralParam() {
    ForEachIntegralSlot(slots_, [](auto& slot) { slot.value = boost::none; });
}

template <class T>
void IntegralParam<T>::UpdateSources() {
    // The other slots point at a member of this object, so the binding holds only while the object
    // stays in place.
    Slot<Stored>& own = Own();
    ForEachIntegralSlot(slots_, [&](auto& slot) {
        // The slots have different types, so their addresses are compared as void pointers. The
        // own slot must stay unbound, or IsOwn would no longer recognise it.
        if (static_cast<void*>(&slot) == static_cast<void*>(&own)) return;
        slot.variable = nullptr;
        slot.optional = &own.value;
        slot.flags = 0;
    });
}

template <class T>
void IntegralParam<T>::Init() {
    ForEachIntegralSlot(slots_, [](auto& slot) {
        slot.value = 0;
        if (slot.optional) *slot.optional = 0;
    });
}

template <class T>
void IntegralParam<T>::ReadValue(const IObjectReader& reader, FieldType) {
    Slot<Stored>& own = Own();
    // A variable cannot be empty, so this path has neither a null check nor a custom reader.
    if (own.variable) {
        *own.variable = ReadTruncated<Stored>(reader);
        return;
    }
    boost::optional<Stored>& target = own.optional ? *own.optional : own.value;
    // Asked before the null check, so a null element reaches the custom reader too.
    if (auto* custom = reader.TryGetCustomReader<boost::optional<Stored>>()) {
        custom->ReadObject(target);
        return;
    }
    if (reader.Type() == IObjectReader::Null) {
        target = boost::none;
        return;
    }
    // A read that fails leaves the target engaged with 0.
    target = Stored(0);
    target = ReadTruncated<Stored>(reader);
}

template <class T>
void IntegralParam<T>::WriteValue(IObjectWriter& writer, const IFldFormat*) const {
    const Slot<Stored>& own = Own();
    if (own.variable) return WriteWidened(writer, *own.variable);
    const boost::optional<Stored>& source = own.optional ? *own.optional : own.value;
    if (auto* custom = writer.TryGetCustomWriter<boost::optional<Stored>>()) {
        custom->WriteObject(source);
        return;
    }
    if (!source) return writer.WriteNullElem();
    WriteWidened(writer, *source);
}

template <class T>
FieldType IntegralParam<T>::Type() const {
    // Only the width counts: an unsigned short reports ftINT16 just as a short does.
    switch (sizeof(Stored)) {
        case 1:
            return ftINT8;
        case 2:
            return ftINT16;
        case 4:
            return ftINT32;
        default:
            return ftINT64;
    }
}

template <class T>
bool IntegralParam<T>::CanBeCastedTo(const TypeIndex& type) const {
    // Looks at the type alone; TryCastTo can still throw for an offered type when the value is
    // empty or out of range.
    bool offered = false;
    ForEachIntegralSlot(slots_, [&](const auto& slot) {
        using U = typename std::decay_t<decltype(slot.value)>::value_type;
        offered = offered || type == typeid(U) || type == typeid(boost::optional<U>);
    });
    return offered;
}

template <class T>
void* IntegralParam<T>::TryCastTo(const TypeIndex& type) {
    void* found = nullptr;
    ForEachIntegralSlot(slots_, [&](auto& slot) {
        // Once a slot has matched, the check keeps the null results of later slots from replacing
        // its address.
        if (!found) found = HandOutIntegral(slot, type);
    });
    return found;
}

template <class T>
void IntegralParam<T>::DoRestore() {
    // When several slots were handed out, the last in tuple order decides the final value. An
    // exception stops the remaining slots.
    ForEachIntegralSlot(slots_, [](auto& slot) { WriteBackIntegral(slot); });
}

// The member definitions are visible only here and the header declares these instantiations
// extern, so a type removed from this list would fail to link.
template class IntegralParam<signed char>;
template class IntegralParam<short>;
template class IntegralParam<int>;
template class IntegralParam<long>;
template class IntegralParam<long long>;
template class IntegralParam<unsigned char>;
template class IntegralParam<unsigned short>;
template class IntegralParam<unsigned int>;
template class IntegralParam<unsigned long>;
template class IntegralParam<unsigned long long>;

}  // namespace ovra::detail
