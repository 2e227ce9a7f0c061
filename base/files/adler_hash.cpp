/*
 * Both overloads end in zlib's adler32; the seedless one starts from 1, the checksum of no data.
 */
#include "base/files/adler_hash.h"

#include <zlib.h>

namespace ovra {

unsigned long AdlerHash(unsigned long seed, const unsigned char* data, unsigned long length) {
    return ::adler32(seed, data, static_cast<uInt>(length));
}

unsigned long AdlerHash(const unsigned char* data, unsigned long length) {
    return AdlerHash(1, data, length);
}

}  // namespace ovra
