// ovra::AdlerHash: the Adler-32 checksum (RFC 1950) of a byte buffer, computed by zlib.
//
//   void Sum(const unsigned char* data, unsigned long size) {
//       unsigned long sum = ovra::AdlerHash(data, size);
//       unsigned long n = size / 2;   // in pieces, the sum so far as the seed: the same sum
//       unsigned long whole = ovra::AdlerHash(ovra::AdlerHash(data, n), data + n, size - n);
//   }
#pragma once

#include "base/process/program_exit_step.h"

namespace ovra {

// The checksum of the data continuing one whose checksum is `seed`. Only the low 32 bits of
// the length count: feed buffers of 4 GiB or more in pieces. Null data gives 1 whatever the
// seed.
unsigned long AdlerHash(unsigned long seed, const unsigned char* data, unsigned long length);
// The same from the initial value 1.
unsigned long AdlerHash(const unsigned char* data, unsigned long length);

}  // namespace ovra
