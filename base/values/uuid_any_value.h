// Carries UUIDs in dynamic values: a UUID travels as the text value of its 36-character
// hyphenated form.
//
//   #include "base/values/uuid.h"
//   boost::uuids::uuid id = ovra::GenerateUUIDMt19937();
//   ovra::AnyValue v = ovra::AnyValue::Converter<boost::uuids::uuid>::ConvertToAnyValue(id);
//   boost::uuids::uuid back = ovra::AnyValue::Converter<boost::uuids::uuid>::Convert(v);
#pragma once

#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "base/values/any_value.h"

namespace ovra {

template <>
struct AnyValue::Converter<boost::uuids::uuid> {
    // A text value holding a UUID; another kind raises AnyValueWrongTypeException, a text
    // that is no UUID ovra::Exception "invalid uuid string: ...".
    static boost::uuids::uuid Convert(const AnyValue& value);
    // Nothing for another kind or a text that is no UUID; never throws.
    static boost::optional<boost::uuids::uuid> TryConvert(const AnyValue& value) noexcept;
    // A text value of the lower-case hyphenated form.
    static AnyValue ConvertToAnyValue(const boost::uuids::uuid& id);
};

}  // namespace ovra
