// A binary stream over bytes in memory for tests; reads fail with "short read" past the
// end and remember the largest single request.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "base/serialization/binary_stream.h"
#include "base/text/exception.h"

namespace ovra::test {

class BytesStream : public bs::AbstractIOStream {
public:
    BytesStream() = default;
    explicit BytesStream(std::string initial) : bytes(std::move(initial)) {}

    void Write(const char* data, unsigned long size) override { bytes.append(data, size); }
    void Read(char* data, unsigned long size) override {
        largestRead = std::max<std::size_t>(largestRead, size);
        if (bytes.size() - position < size) throw Exception(L"short read");
        std::memcpy(data, bytes.data() + position, size);
        position += size;
    }
    unsigned long ReadUpTo(char* data, unsigned long size) override {
        size = std::min<unsigned long>(size, bytes.size() - position);
        Read(data, size);
        return size;
    }
    bool Reset() override {
        position = 0;
        return true;
    }

    std::string bytes;
    std::size_t position = 0;
    std::size_t largestRead = 0;
};

}  // namespace ovra::test
