// The binary forms read from any bytes: a read fails only with the library's own errors and
// never takes memory beyond what the stream holds; a text read writes back in the same form
// and reads again to the same value.
//
// Log records, which fill in what did not travel, compare by what they write. A body chunk
// in file form names a file to map: only files in the target's private folder are taken.
//
// Input: one byte choosing the form (bit 5 the older log records; bit 4 date-times, header
// sets, log records and body chunks; bit 2 the variable-length integers; the text flag in
// bit 3), then the stream's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "base/datetime/date_time.h"
#include "base/http/body_data_chunk.h"
#include "base/http/http_headers.h"
#include "base/http/http_headers_forms.h"
#include "base/log/attribute_log_record.h"
#include "base/log/log_record.h"
#include "base/log/log_record_binary_form.h"
#include "base/records/column_sort_parameters.h"
#include "base/serialization/binary_serialization.h"
#include "base/serialization/date_time_binary_form.h"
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

template <class T>
std::string Written(const T& value, bool textFlag) {
    MemoryOStream out;
    bs::BinarySerialization<T>::ImplSerialize(out, value, textFlag);
    return out.bytes;
}

template <class T>
bool Same(const T& a, const T& b, bool) {
    return a == b;
}

// The flag a reader of what was written with `textFlag` takes to read it back as written.
template <class T>
bool ReadFlag(bool textFlag) {
    return textFlag;
}

// The older record writes its text attributes encoded whatever the flag, and reads them by
// the flag.
template <>
bool ReadFlag<logging::LogRecord>(bool) {
    return true;
}

// A decoded record takes the reading process's context for what did not travel, and has no
// comparison; of a 64-bit auxiliary id only the low 32 bits travel. An older record's
// message may lose what its code page cannot hold. So the copy read from what the first
// record wrote must write a form that reads to a record writing the same.
template <class Record>
bool SameWritten(const Record& copy, bool textFlag) {
    const std::string written = Written(copy, textFlag);
    Record again;
    try {
        MemoryIStream in(written);
        bs::BinarySerialization<Record>::ImplDeserialize(in, again, ReadFlag<Record>(textFlag));
    } catch (const Exception&) {
        return false;
    }
    return Written(again, textFlag) == written;
}

bool Same(const log::LogRecord& copy, const log::LogRecord&, bool textFlag) {
    return SameWritten(copy, textFlag);
}

bool Same(const logging::LogRecord& copy, const logging::LogRecord&, bool textFlag) {
    return SameWritten(copy, textFlag);
}

// What holds of a value as soon as it was read.
template <class T>
void CheckRead(const T&) {}

// A header set finds each of its headers under its name, and takes new values and headers
// like any other set.
void CheckRead(const HttpHeaders& headers) {
    for (unsigned long i = 0; i < headers.Count(); ++i) {
        OVRA_FUZZ_CHECK(headers.IsSet(headers.GetName(i)));
    }
    HttpHeaders edited(headers);
    const std::wstring value(40, L'v');
    try {
        if (edited.Count() > 0) {
            const std::wstring name(edited.GetName(0).data(), edited.GetName(0).size());
            edited.AddOrReplace(StringView(name), StringView(value));
            const auto replaced = edited.TryGet(StringView(name));
            OVRA_FUZZ_CHECK(replaced && std::wstring(replaced->data(), replaced->size()) == value);
        }
        const unsigned long count = edited.Count();
        edited.Add(StringView(L"X-Added"), StringView(value));
        OVRA_FUZZ_CHECK(edited.Count() == count + 1 && edited.IsSet(StringView(L"X-Added")));
    } catch (const Exception&) {
        return;  // a bank that holds no more texts
    }
    for (unsigned long i = 0; i < edited.Count(); ++i) {
        OVRA_FUZZ_CHECK(edited.IsSet(edited.GetName(i)));
    }
}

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
    CheckRead(value);
    std::string written;
    try {
        written = Written(value, textFlag);
    } catch (const EncodeException&) {
        return;  // a text the code page of the form cannot carry
    }
    T copy{};
    try {
        MemoryIStream in(written);
        bs::BinarySerialization<T>::ImplDeserialize(in, copy, ReadFlag<T>(textFlag));
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a written value does not read back");
    }
    OVRA_FUZZ_CHECK(Same(copy, value, textFlag));
}

// The file a chunk in file form names: its path, after the storage type (4 bytes), the last
// flag (1) and the status (4), as a byte string (a 4-byte count, then the bytes).
bool NamesPrivateFile(const std::string& bytes) {
    if (bytes.size() < 13 || bytes.compare(0, 4, std::string(4, '\0')) == 0) return true;
    const std::string prefix = fuzz::TemporaryFolder() + "/";
    uint32_t count = 0;
    for (int i = 3; i >= 0; --i) count = (count << 8) | static_cast<unsigned char>(bytes[9 + i]);
    const std::string path = bytes.substr(13, count);
    return path.compare(0, prefix.size(), prefix) == 0 && path.find("..") == std::string::npos;
}

// A file for chunks in file form to name: "<private folder>/chunk".
void MakeChunkFile() {
    static const bool made = [] {
        std::ofstream(fuzz::TemporaryFolder() + "/chunk", std::ios::binary) << "file chunk";
        return true;
    }();
    (void)made;
}

void ChunkReadWriteRead(const std::string& bytes, bool textFlag) {
    if (!NamesPrivateFile(bytes)) return;
    MakeChunkFile();
    BodyDataChunk value{std::string()};
    try {
        MemoryIStream in(bytes);
        value.Deserialize(in, textFlag);
    } catch (const Exception&) {
        return;
    }
    MemoryOStream out;
    value.Serialize(out, textFlag);
    BodyDataChunk copy{std::string()};
    try {
        MemoryIStream in(out.bytes);
        copy.Deserialize(in, textFlag);
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a written chunk does not read back");
    }
    OVRA_FUZZ_CHECK(copy.GetStorageType() == value.GetStorageType());
    OVRA_FUZZ_CHECK(copy.IsLast() == value.IsLast());
    OVRA_FUZZ_CHECK(copy.GetStatus() == value.GetStatus());
    OVRA_FUZZ_CHECK(copy.GetFilePath() == value.GetFilePath());
    OVRA_FUZZ_CHECK(copy.View() == value.View());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool textFlag = (data[0] & 8) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 32) {
        ReadWriteRead<logging::LogRecord>(bytes, textFlag);
        return 0;
    }
    if (data[0] & 16) {
        switch (data[0] & 3) {
            case 0:
                ReadWriteRead<DateTime>(bytes, textFlag);
                break;
            case 1:
                ReadWriteRead<HttpHeaders>(bytes, textFlag);
                break;
            case 2:
                ReadWriteRead<log::LogRecord>(bytes, textFlag);
                break;
            default:
                ChunkReadWriteRead(bytes, textFlag);
                break;
        }
        return 0;
    }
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
