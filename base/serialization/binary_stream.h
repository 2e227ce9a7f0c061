// The byte streams of binary serialisation (namespace ovra::bs): ovra::bs::AbstractOStream
// receives bytes, ovra::bs::AbstractIStream delivers them. They move bytes as given; the
// forms written on them (binary_serialization.h) fix the byte order.
//
//   void Save(ovra::bs::AbstractOStream& out, uint32_t n) {
//       const char bytes[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
//       out.Write(bytes, 4);
//   }
#pragma once

#include <cstdint>

#include "base/process/program_exit_step.h"

namespace ovra::bs {

class AbstractOStream {
public:
    virtual ~AbstractOStream();
    // Stores all `size` bytes or throws.
    virtual void Write(const char* data, unsigned long size) = 0;
};

class AbstractIStream {
public:
    AbstractIStream() = default;
    AbstractIStream(const AbstractIStream&) = default;
    AbstractIStream& operator=(const AbstractIStream&) = default;
    virtual ~AbstractIStream();

    // Delivers exactly `size` bytes or throws.
    virtual void Read(char* data, unsigned long size) = 0;
    // Delivers at most `size` bytes and returns how many; 0 at the end. Never throws for a
    // short read.
    virtual unsigned long ReadUpTo(char* data, unsigned long size) = 0;
    // Back to the first byte; true.
    virtual bool Reset() = 0;

protected:
    // Zero in every stream; reserved.
    uint64_t reserved_ = 0;
};

class AbstractIOStream : public AbstractIStream, public AbstractOStream {};

}  // namespace ovra::bs
