/*
 * Anchors the stream base classes by defining their virtual destructors out of line.
 */
#include "base/serialization/binary_stream.h"

namespace ovra::bs {

AbstractOStream::~AbstractOStream() = default;
AbstractIStream::~AbstractIStream() = default;

}  // namespace ovra::bs
