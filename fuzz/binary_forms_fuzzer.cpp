// The binary forms read from any bytes: a read fails only with the library's own errors and
// never takes memory beyond what the stream holds; a text read writes back in the same form
// and reads again to the same value.
//
// Input: one byte choosing the form (bit 2 the variable-length integers, and the text flag
// in bit 3), then the stream's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/records/column_sort_parameters.h"
#include "base/serialization/binary_serialization.h"
#include "base/serialization/leb128.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/values/tri_flags.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

class MemoryIStream : public bs::AbstractIStream {
public:
    explicit MemoryIStream(std::string bytes) : bytes_(std::move(bytes)) {}
    void Read(char* data, unsigned long size) override {
        if (ReadUpTo(data, size) != size) throw Exception(-1, L"unexpected end of the stream");
    }
    unsigned long ReadUpTo(char* data, unsigned long size) override {
        const unsigned long n = std::min<unsigned long>(size, bytes_.size() - pos_);
        std::memcpy(data, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    bool Reset() override {
        pos_ = 0;
        return true;
    }

private:
    std::string bytes_;
    std::size_t pos_ = 0;
};

class MemoryOStream : public bs::AbstractOStream {
public:
    void Write(const char* data, unsigned long size) override { bytes.append(data, size); }
    std::string bytes;
};

// Reads one value; when that works, writes it and reads the copy.
template <class T>
void ReadWriteRead(const std::string& bytes, bool textFlag) {
    T value{};
    try {
        MemoryIStream in(bytes);
        bs::BinarySerialization<T>::ImplDeserialize(in, value, textFlag);
    } catch (const Exception&) {
        return;
    }
    MemoryOStream out;
    try {
        bs::BinarySerialization<T>::ImplSerialize(out, value, textFlag);
    } catch (const EncodeException&) {
        return;  // a text the code page of the form cannot carry
    }
    T copy{};
    try {
        MemoryIStream in(out.bytes);
        bs::BinarySerialization<T>::ImplDeserialize(in, copy, textFlag);
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a written value does not read back");
    }
    OVRA_FUZZ_CHECK(copy == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool textFlag = (data[0] & 8) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 4) {
        if (data[0] & 1)
            ReadWriteRead<bs::LEB128<long>>(bytes, textFlag);
        else
            ReadWriteRead<bs::LEB128<unsigned long>>(bytes, textFlag);
        return 0;
    }
    switch (data[0] & 3) {
        case 0:
            ReadWriteRead<std::wstring>(bytes, textFlag);
            break;
        case 1:
            ReadWriteRead<std::string>(bytes, textFlag);
            break;
        case 2:
            ReadWriteRead<dbi::ColumnSortParameters>(bytes, textFlag);
            break;
        default:
            ReadWriteRead<TriFlags>(bytes, textFlag);
            break;
    }
    return 0;
}
