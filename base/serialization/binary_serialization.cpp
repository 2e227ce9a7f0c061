/*
 * Stores strings and integers as bytes and reads them back: a string is a 32-bit little-endian
 * byte count followed by its bytes. Strings leave through WriteBytes and come back through
 * ReadCounted, and both build on the integer helpers in `detail`. The text flag is not stored in
 * the stream, so a reader has to pass the flag the writer used; only UTF-8 and Windows-1251 are
 * told apart by the bytes themselves.
 */
#include "base/serialization/binary_serialization.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/config/config.h"
#include "base/text/allocator.h"
#include "base/text/encoding.h"

namespace ovra::bs {

namespace {

// Windows-1251 assigns no character to 0x98, so as a last byte it can mark UTF-8 text. The cast
// matters where char is signed: the constant and the byte compared with it are then both -104.
constexpr char kUtf8StringMarker = static_cast<char>(0x98);
constexpr uint32_t kStackScratch = 1024;
constexpr std::size_t kStreamChunk = 64 * 1024;

// Fixed at the first text-form write of the process.
bool WritesUtf8Text() {
    // The setting is looked up on the first call, not at program start, so the configuration has
    // to be in place before any text form is written.
    static const bool utf8 = Config::Instance().GetBool(
        L"Ядро.Сервер приложений.ИспользоватьUTF8ПриБинарнойСериализации", false);
    return utf8;
}

// Reads a byte count and that many bytes, then hands them to `take`. The count comes from
// the stream and may be corrupt: a large one is read in bounded chunks, so that memory grows
// only with the bytes that really arrive and a short stream fails before much is allocated.
template <class Take>
void ReadCounted(AbstractIStream& in, Take&& take) {
    const uint32_t count = detail::ReadUInt32(in);
    if (count <= kStackScratch) {
        char stack[kStackScratch];
        in.Read(stack, count);
        // `take` runs only once all the bytes have arrived, so a short read throws before it can
        // touch the caller's value. The buffer dies with this function; `take` must copy what it
        // keeps.
        take(static_cast<const char*>(stack), count);
        return;
    }
    std::string bytes;
    while (bytes.size() < count) {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes.
        const std::size_t chunk = std::min<std::size_t>(count - bytes.size(), kStreamChunk);
        const std::size_t done = bytes.size();
        // Read fills existing storage, so the string grows first; data() is taken afterwards
        // because growing may move the bytes.
        bytes.resize(done + chunk);
        in.Read(bytes.data() + done, chunk);
    }
    take(static_cast<const char*>(bytes.data()), count);
}

void WriteBytes(AbstractOStream& out, const char* data, std::size_t size) {
    detail::WriteUInt32(out, static_cast<uint32_t>(size));
    out.Write(data, size);
}

}  // namespace

namespace detail {

void WriteUInt32(AbstractOStream& out, uint32_t value) {
    char bytes[4];
    // Shifting makes the result independent of the host's byte order: 0x01020304 goes out as 04 03
    // 02 01.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.Write(bytes, 4);
}

uint32_t ReadUInt32(AbstractIStream& in) {
    unsigned char bytes[4];
    in.Read(reinterpret_cast<char*>(bytes), 4);
    uint32_t value = 0;
    // Starts at the last byte, the most significant. The bytes are unsigned so that one such as
    // 0xFF is not sign-extended over the higher bits.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void WriteUInt64(AbstractOStream& out, uint64_t value) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.Write(bytes, 8);
}

uint64_t ReadUInt64(AbstractIStream& in) {
    unsigned char bytes[8];
    in.Read(reinterpret_cast<char*>(bytes), 8);
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace detail

AbstractOStream& BinarySerialization<BinaryStringView>::ImplSerialize(AbstractOStream& out,
                                                                      const BinaryStringView& value,
                                                                      bool) {
    WriteBytes(out, value.data(), value.size());
    return out;
}

AbstractOStream& BinarySerialization<std::string>::ImplSerialize(AbstractOStream& out,
                                                                 const std::string& value, bool) {
    WriteBytes(out, value.data(), value.size());
    return out;
}

AbstractIStream& BinarySerialization<std::string>::ImplDeserialize(AbstractIStream& in,
                                                                   std::string& value, bool) {
    value.clear();
    // The explicit length keeps zero bytes inside the text.
    ReadCounted(in, [&](const char* data, uint32_t count) { value.assign(data, count); });
    return in;
}

AbstractOStream& BinarySerialization<StringView>::ImplSerialize(AbstractOStream& out,
                                                                const StringView& value,
                                                                bool textFlag) {
    if (!textFlag) {
        // wchar_t holds UTF-32 in little-endian order on every platform we build for.
        WriteBytes(out, reinterpret_cast<const char*>(value.data()), value.size() * 4);
        return out;
    }
    // The count precedes the bytes but is known only after encoding, hence the buffer. It also
    // means an encoder error comes before anything reaches the stream.
    std::string bytes;
    if (WritesUtf8Text()) {
        EncodeString<Encoding::UTF8>(StlContainerAllocator<std::string>(bytes), value.data(),
                                     value.size(), ExceptionThrowPolicy());
        // The marker is included in the count: "Да" is four bytes of UTF-8 and is written with
        // count 5.
        bytes.push_back(kUtf8StringMarker);
    } else {
        EncodeString<Encoding::Windows1251>(StlContainerAllocator<std::string>(bytes), value.data(),
                                            value.size(), ExceptionThrowPolicy());
    }
    WriteBytes(out, bytes.data(), bytes.size());
    return out;
}

AbstractOStream& BinarySerialization<std::wstring>::ImplSerialize(AbstractOStream& out,
                                                                  const std::wstring& value,
                                                                  bool textFlag) {
    return BinarySerialization<StringView>::ImplSerialize(out, StringView(value), textFlag);
}

AbstractIStream& BinarySerialization<std::wstring>::ImplDeserialize(AbstractIStream& in,
                                                                    std::wstring& value,
                                                                    bool textFlag) {
    ReadCounted(in, [&](const char* data, uint32_t count) {
        if (!textFlag) {
            // The division drops up to three trailing bytes: count 13 gives three characters and
            // copies 12 bytes, though all 13 have left the stream.
            std::wstring text(count / 4, L'\0');
            std::memcpy(text.data(), data, text.size() * 4);
            value.swap(text);
        } else if (count > 0 && data[count - 1] == kUtf8StringMarker) {
            value = DecodeString<Encoding::UTF8>(data, count - 1, ExceptionThrowPolicy());
        } else {
            value = DecodeString<Encoding::Windows1251>(data, count, ExceptionThrowPolicy());
        }
    });
    return in;
}

}  // namespace ovra::bs
