// ovra::bs::BinarySerialization<T>, the binary forms of values on the byte streams of
// binary_stream.h. Each specialisation has static ImplSerialize(out, value, textFlag) and
// ImplDeserialize(in, value, textFlag) returning the stream; view types only write.
//
//   void Copy(ovra::bs::AbstractOStream& out, ovra::bs::AbstractIStream& in) {
//       std::wstring name = L"Код";
//       ovra::bs::BinarySerialization<ovra::StringView>::ImplSerialize(out, name, true);
//       ovra::bs::BinarySerialization<std::wstring>::ImplDeserialize(in, name, true);
//   }
//
// Fixed-width integers are little-endian, without alignment or padding. Byte text is a
// 32-bit byte count and the bytes. Wide text has two forms chosen by the text flag:
// - false: the raw form: count = characters * 4, then the characters as UTF-32LE;
// - true: the text form: byte text in Windows-1251, or in UTF-8 followed by the marker byte
// 0x98 when "Ядро.Сервер приложений.ИспользоватьUTF8ПриБинарнойСериализации" is true (read
// once per process). Reading tells the two apart by the marker.
// Composite forms hand their text flag down unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "base/serialization/binary_stream.h"
#include "base/text/string_view.h"

namespace ovra::bs {

// There is no generic form: a type without a specialisation does not compile.
template <class T>
struct BinarySerialization;

template <>
struct BinarySerialization<BinaryStringView> {
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const BinaryStringView& value,
                                          bool textFlag);
};

template <>
struct BinarySerialization<std::string> {
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const std::string& value,
                                          bool textFlag);
    // The target is cleared first and stays empty when the read fails.
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, std::string& value, bool textFlag);
};

// Text that the code page cannot hold raises the encoder's error; nothing is written then.
template <>
struct BinarySerialization<StringView> {
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const StringView& value,
                                          bool textFlag);
};

template <>
struct BinarySerialization<std::wstring> {
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const std::wstring& value,
                                          bool textFlag);
    // The target changes only when the whole text was read and decoded.
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, std::wstring& value,
                                            bool textFlag);
};

namespace detail {

// Little-endian fixed-width integers, the building blocks of the composite forms.
void WriteUInt32(AbstractOStream& out, uint32_t value);
uint32_t ReadUInt32(AbstractIStream& in);
void WriteUInt64(AbstractOStream& out, uint64_t value);
uint64_t ReadUInt64(AbstractIStream& in);

// Any integer type in sizeof(T) little-endian bytes; a signed value keeps its bit pattern.
template <class T>
void WriteInt(AbstractOStream& out, T value) {
    const auto bits = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
    char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    out.Write(bytes, sizeof(T));
}

template <class T>
T ReadInt(AbstractIStream& in) {
    unsigned char bytes[sizeof(T)];
    in.Read(reinterpret_cast<char*>(bytes), sizeof(T));
    uint64_t bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) bits = (bits << 8) | bytes[i];
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
}

}  // namespace detail
}  // namespace ovra::bs
