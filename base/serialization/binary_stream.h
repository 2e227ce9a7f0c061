// The byte streams of the binary serialisation: abstract output and input streams that
// move raw bytes. Byte order is not theirs to choose: the binary forms written on them fix
// it.
//
//   void Save(ovra::bs::AbstractOStream& out, uint32_t v) {
//       out.Write(reinterpret_cast<const char*>(&v), sizeof v);
//   }
#pragma once

namespace ovra::bs {

class AbstractOStream {
public:
    virtual ~AbstractOStream() = default;
    // Stores all `size` bytes or throws (the stream's own error).
    virtual void Write(const char* data, unsigned long size) = 0;
};

class AbstractIStream {
public:
    virtual ~AbstractIStream() = default;
    // Delivers exactly `size` bytes or throws (the stream's own error).
    virtual void Read(char* data, unsigned long size) = 0;
    // Delivers at most `size` bytes and returns how many; 0 at the end. Never throws for a
    // short read.
    virtual unsigned long ReadUpTo(char* data, unsigned long size) = 0;
    // Moves the read position back to the first byte; true on success.
    virtual bool Reset() = 0;
};

}  // namespace ovra::bs
