// Binary streams seen as standard library streams, for code that writes to an std::ostream
// or reads from an std::istream. The standard stream buffers: bytes reach the binary stream
// when its buffer is flushed or refilled, and destroying the output adaptor flushes.
//
//   #include "base/serialization/memory_stream.h"
//   ovra::bs::MemoryStream memory(256);
//   ovra::bs::BinaryStreamToStdOStreamAdaptor adaptor(memory);
//   adaptor.GetStream() << "text";
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "base/serialization/binary_stream.h"

namespace ovra::bs {

class BinaryStreamToStdOStreamAdaptor {
public:
    // The target is borrowed and must outlive the adaptor.
    explicit BinaryStreamToStdOStreamAdaptor(AbstractOStream& target);
    // Flushes what is still buffered; a failure of that last write is dropped.
    ~BinaryStreamToStdOStreamAdaptor();

    std::ostream& GetStream() { return *stream_; }

private:
    std::unique_ptr<std::ostream> stream_;
};

class BinaryStreamToStdIStreamAdaptor {
public:
    // The source is borrowed and must outlive the adaptor; its end is the stream's end.
    explicit BinaryStreamToStdIStreamAdaptor(AbstractIStream& source);
    ~BinaryStreamToStdIStreamAdaptor();

    std::istream& GetStream() { return *stream_; }

private:
    std::unique_ptr<std::istream> stream_;
};

}  // namespace ovra::bs
