/*
 * Writes a status as an int through the explicit cast a scoped enum needs.
 */
#include "base/http/http_status.h"

#include <ostream>

namespace ovra {

std::ostream& operator<<(std::ostream& out, HttpStatus status) {
    return out << static_cast<int>(status);
}

}  // namespace ovra
