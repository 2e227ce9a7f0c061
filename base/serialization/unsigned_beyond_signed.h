// Library-internal: the integers of 2^63 and above, which only an unsigned 64-bit integer holds
// and the unsigned writers write, for readers of a tree that first read every integer as signed.
#pragma once

#include <climits>
#include <optional>

#include "base/serialization/object_reader.h"
#include "base/text/exception.h"

namespace ovra::detail {

// The reader's integer when it lies beyond the signed range (its signed read having failed);
// empty for every other value, or when the reader does not read it as unsigned either.
inline std::optional<unsigned long> UnsignedBeyondSigned(const IObjectReader& reader) {
    unsigned long value = 0;
    try {
        reader.Read(value);
    } catch (const Exception&) {
        return std::nullopt;
    }
    if (value <= static_cast<unsigned long>(LONG_MAX)) return std::nullopt;
    return value;
}

}  // namespace ovra::detail
