// The object-tree images of the flag values:
// - ovra::TriFlags: an array of 32 texts "null", "false", "true", flag 0 first;
// - ovra::FlagsMask: [[indexes], [states], splice], as in the mask's text form (a negative
// index stands for any state but the one given);
// - ovra::OptArray<bool>: an array of booleans and nulls.
#pragma once

#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/serialization.h"
#include "base/text/opt_array.h"
#include "base/values/flags_mask.h"
#include "base/values/tri_flags.h"

namespace ovra {

template <>
struct Serialization<TriFlags> {
    static void Write(IObjectWriter& writer, const TriFlags& flags);
    // Clears every flag, then reads the items (or member values) in order: null, a boolean,
    // or exactly the text "true", "false" or "null". Another text throws ovra::Exception
    // "Недопустимое значение флага <text>" (logged). A 33rd item is refused the same way,
    // naming its index, since the value has no place for it.
    static void Read(const IObjectReader& reader, TriFlags& flags);
};

template <>
struct Serialization<FlagsMask> {
    static void Write(IObjectWriter& writer, const FlagsMask& mask);
    // Adds the entries to the mask (its text-form reading). An index list that is not an
    // array throws RPCObjectParseException "Ошибка при разборе маски флагов" (logged).
    static void Read(const IObjectReader& reader, FlagsMask& mask);
};

template <>
struct Serialization<OptArray<bool>> {
    // A writer's custom form of boost::optional<bool> writes each element where offered.
    static void Write(IObjectWriter& writer, const OptArray<bool>& array);
    // Replaces the elements. A text item is "null" or a boolean's text; elements read before
    // a failure stay.
    static void Read(const IObjectReader& reader, OptArray<bool>& array);
};

namespace detail {

// One tri-state flag: null, a boolean, or exactly the text "true", "false" or "null". Another
// text throws ovra::Exception "Недопустимое значение флага <text>" (logged).
TriFlags::FlagValue ReadTriFlagValue(const IObjectReader& reader);

}  // namespace detail
}  // namespace ovra
