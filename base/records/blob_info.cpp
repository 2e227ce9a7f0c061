/*
 * Prints any blob description as one fixed word, hiding its contents, and compares two
 * descriptions field by field.
 */
#include "base/records/blob_info.h"

#include <ostream>

namespace ovra {

std::ostream& operator<<(std::ostream& out, const BlobInfo&) { return out.write("BLOB", 4); }

namespace detail {

bool BlobInfoEqual(const BlobInfo& a, const BlobInfo& b) {
    return a.name == b.name && a.kind == b.kind && a.size == b.size && a.location == b.location &&
           a.note == b.note;
}

}  // namespace detail
}  // namespace ovra
