// Internal to the encoders: the converters behind ovra::EncodeString and
// ovra::DecodeString, and the output reservation they share. A null `replacement` means
// the throwing policy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text/allocator.h"
#include "base/text/encoding.h"

namespace ovra::detail {

// Own codecs (unicode_codecs.cpp).
StringView DecodeUtf8(const Allocator<wchar_t>& out, const char* data, std::size_t size,
                      const wchar_t* replacement);
BinaryStringView EncodeUtf8(const Allocator<char>& out, const wchar_t* data, std::size_t size,
                            const char* replacement);
StringView DecodeUtf16LE(const Allocator<wchar_t>& out, const char* data, std::size_t size,
                         const wchar_t* replacement);
BinaryStringView EncodeUtf16LE(const Allocator<char>& out, const wchar_t* data, std::size_t size,
                               const char* replacement);
StringView DecodeAscii(const Allocator<wchar_t>& out, const char* data, std::size_t size,
                       const wchar_t* replacement);
BinaryStringView EncodeAscii(const Allocator<char>& out, const wchar_t* data, std::size_t size,
                             const char* replacement);

// Code pages converted by iconv (iconv_codec.cpp): FileSystem, Windows1251, CP866,
// UTF16BE and KOI8R.
StringView DecodeIconv(const Allocator<wchar_t>& out, Encoding::Type type, const char* data,
                       std::size_t size, const wchar_t* replacement);
BinaryStringView EncodeIconv(const Allocator<char>& out, Encoding::Type type, const wchar_t* data,
                             std::size_t size, const char* replacement);

// EncodeException "Во входных данных встречена недопустимая последовательность." with the
// user message "Ошибка при перекодировке текста".
[[noreturn]] void ThrowInvalidSequence();

// Output of one conversion: reserves room at the target's start, holds the target while
// the converter writes (so the storage stays put), grows by doubling, and sets the end
// after exactly what was written. Without Finish (an exception) the content is undefined.
template <class T>
class ReservedOutput {
public:
    using View = typename Allocator<T>::View;

    // Reserves before taking the hold: an unheld target's storage pointer may be stale.
    ReservedOutput(const Allocator<T>& out, uint64_t reserve)
        : out_(out), reserved_(Reserve(out, reserve)), hold_(out) {}

    T* data() const { return out_.Buffer() + out_.start; }
    uint64_t reserved() const { return reserved_; }

    // Doubles the reservation until it holds at least `needed` elements; what was written
    // stays. Returns the (possibly moved) start of the output.
    T* Grow(uint64_t needed) {
        uint64_t size = reserved_ ? reserved_ : 1;
        while (size < needed) size *= 2;
        if (size != reserved_) {
            EnsureStorage(out_, out_.start + size);
            reserved_ = size;
        }
        return data();
    }
    T* GrowByDoubling() { return Grow(reserved_ ? reserved_ * 2 : 1); }

    View Finish(uint64_t written) {
        out_.end = out_.start + written;
        hold_.Release();
        return View(out_.Buffer() + out_.start, written);
    }

private:
    static uint64_t Reserve(const Allocator<T>& out, uint64_t n) {
        EnsureStorage(out, out.start + n);
        return n;
    }

    const Allocator<T>& out_;
    uint64_t reserved_;
    AllocatorRef hold_;
};

}  // namespace ovra::detail
