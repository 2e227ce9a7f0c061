// ovra::bs::CountingOStream forwards bytes to another stream and counts them, so that a
// writer learns the size of a form while it writes it.
//
//   #include "base/serialization/binary_serialization.h"
//   void Save(ovra::bs::AbstractOStream& file, const std::string& name) {
//       ovra::bs::CountingOStream counter(file);
//       ovra::bs::BinarySerialization<std::string>::ImplSerialize(counter, name, true);
//       counter.NumBytesWritten();   // 4 + name.size()
//   }
#pragma once

#include "base/serialization/binary_stream.h"

namespace ovra::bs {

class CountingOStream : public AbstractOStream {
public:
    // The target is borrowed and must outlive the stream.
    explicit CountingOStream(AbstractOStream& target) : target_(target) {}

    // Counts only after the target took the bytes; a target that throws leaves the count.
    void Write(const char* data, unsigned long size) override {
        target_.Write(data, size);
        written_ += size;
    }

    unsigned long NumBytesWritten() const { return written_; }

private:
    AbstractOStream& target_;
    unsigned long written_ = 0;
};

}  // namespace ovra::bs
