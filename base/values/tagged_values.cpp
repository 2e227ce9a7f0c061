/*
 * Streams each tagged value as its bare number, leaving format and failure handling to the
 * standard operators.
 */
#include "base/values/tagged_values.h"

#include <istream>
#include <ostream>

namespace ovra {

std::ostream& operator<<(std::ostream& out, const LinkInfo& value) {
    // Without the cast this operator would call itself.
    return out << static_cast<long>(value);
}

std::istream& operator>>(std::istream& in, LinkInfo& value) {
    // The reference lets the stream store directly into the value.
    return in >> static_cast<long&>(value);
}

std::ostream& operator<<(std::ostream& out, const EnumInfo& value) {
    return out << static_cast<const int&>(value);
}

std::istream& operator>>(std::istream& in, EnumInfo& value) {
    return in >> static_cast<int&>(value);
}

}  // namespace ovra
