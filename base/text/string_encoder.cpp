/*
 * Selects a text encoding at run time and forwards conversions to code compiled for that encoding.
 * A switch turns the enumerator into one instance of a class template, held behind an interface
 * pointer. The public overloads differ in how they take the text: they first settle its length,
 * then make one virtual call. Copying goes through a clone, so two encoders never share an
 * implementation object.
 */
#include "base/text/string_encoder.h"

#include <cstring>
#include <cwchar>
#include <stdexcept>

namespace ovra {

// Stateless: the conversions of encoding.h for E with the throwing policy.
template <Encoding::Type E>
class StringEncoder::ImplEncoder : public StringEncoder::IImplEncoder {
public:
    // E is fixed at compile time, so the choice of encoding costs one virtual call and is not
    // repeated per character.
    std::string Encode(const wchar_t* data, std::size_t size) const override {
        return EncodeString<E>(data, size, ExceptionThrowPolicy());
    }
    BinaryStringView Encode(const Allocator<char>& out, const wchar_t* data,
                            std::size_t size) const override {
        return EncodeString<E>(out, data, size, ExceptionThrowPolicy());
    }
    std::wstring Decode(const char* data, std::size_t size) const override {
        return DecodeString<E>(data, size, ExceptionThrowPolicy());
    }
    StringView Decode(const Allocator<wchar_t>& out, const char* data,
                      std::size_t size) const override {
        return DecodeString<E>(out, data, size, ExceptionThrowPolicy());
    }
    Encoding::Type GetEncoding() const override { return E; }
    // With no state to copy, a new instance of the same E is an exact copy. It is returned inside
    // a StringEncoder, from which the copy operations below take the pointer.
    StringEncoder Clone() const override {
        return StringEncoder(std::make_unique<ImplEncoder<E>>());
    }
};

namespace {

std::unique_ptr<StringEncoder::IImplEncoder> MakeImpl(Encoding::Type encoding) {
    // There is no default label, so a compiler can warn when an enumerator is added to Encoding
    // without a case here.
    switch (encoding) {
        case Encoding::FileSystem:
            return std::make_unique<StringEncoder::ImplEncoder<Encoding::FileSystem>>();
        case Encoding::Windows1251:
            return std::make_unique<StringEncoder::ImplEncoder<Encoding::Windows1251>>();
        case Encoding::CP866:
            return std::make_unique<StringEncoder::ImplEncoder<Encoding::CP866>>();
        case Encoding::UTF8:
            return std::make_unique<StringEncoder::ImplEncoder<Encoding::UTF8>>();
        case Encoding::UTF16LE:
            return std::make_unique<StringEncoder::ImplEncoder<Encoding::UTF16LE>>();
        case Encoding::UTF16BE:
            return std::make_unique<StringEncoder::ImplEncoder<Encoding::UTF16BE>>();
        case Encoding::ASCII:
            return std::make_unique<StringEncoder::ImplEncoder<Encoding::ASCII>>();
        case Encoding::KOI8R:
            return std::make_unique<StringEncoder::ImplEncoder<Encoding::KOI8R>>();
    }
    // Reached when the value matches none of the cases, for example after a cast from an arbitrary
    // integer.
    throw std::logic_error("Unknown encoding");
}

// npos stands for the whole text, measured up to the terminator, and a null pointer then counts as
// empty. Any other count is passed on unchecked, so the pointer must refer to at least that many
// characters.
std::size_t Count(const wchar_t* text, std::size_t count) {
    return count == StringEncoder::npos ? (text ? std::wcslen(text) : 0) : count;
}
std::size_t Count(const char* bytes, std::size_t count) {
    return count == StringEncoder::npos ? (bytes ? std::strlen(bytes) : 0) : count;
}
// Uses the stored size, so embedded NULs are included: a wstring of 4 characters with a NUL at
// index 2 counts 4, while its c_str() would count 2. An explicit count is not cut to the size and
// must not exceed it. Pointer arguments prefer the two plain overloads above.
template <class S>
std::size_t Count(const S& text, std::size_t count) {
    return count == StringEncoder::npos ? text.size() : count;
}

}  // namespace

StringEncoder::StringEncoder(Encoding::Type encoding) : impl_(MakeImpl(encoding)) {}

// Takes ownership of a ready implementation; Clone() uses it to wrap the new instance.
StringEncoder::StringEncoder(std::unique_ptr<IImplEncoder> impl) : impl_(std::move(impl)) {}

// Clone() returns a temporary encoder whose pointer is moved out, leaving the temporary to be
// destroyed empty. The source is dereferenced, so it must hold an implementation.
StringEncoder::StringEncoder(const StringEncoder& other)
    : impl_(std::move(other.impl_->Clone().impl_)) {}

StringEncoder& StringEncoder::operator=(const StringEncoder& other) {
    // Clone first, so that assigning an object to itself leaves it working.
    std::unique_ptr<IImplEncoder> clone = std::move(other.impl_->Clone().impl_);
    // The replacement comes last, so if cloning throws, this object keeps its previous encoding.
    impl_ = std::move(clone);
    return *this;
}

StringEncoder::~StringEncoder() = default;

// A null text with the default count becomes a conversion of length 0, since Count() does not
// measure it.
std::string StringEncoder::Encode(const wchar_t* text, std::size_t count) const {
    return impl_->Encode(text, Count(text, count));
}
std::string StringEncoder::Encode(const std::wstring& text, std::size_t count) const {
    return impl_->Encode(text.data(), Count(text, count));
}
BinaryStringView StringEncoder::Encode(const Allocator<char>& out, const wchar_t* text,
                                       std::size_t count) const {
    return impl_->Encode(out, text, Count(text, count));
}
BinaryStringView StringEncoder::Encode(const Allocator<char>& out, const std::wstring& text,
                                       std::size_t count) const {
    return impl_->Encode(out, text.data(), Count(text, count));
}

// The count is in bytes, not characters, which matters for encodings such as UTF-8 and UTF-16.
// With npos, strlen stops at the first zero byte, so UTF-16 input needs an explicit count or the
// std::string overload.
std::wstring StringEncoder::Decode(const char* bytes, std::size_t count) const {
    return impl_->Decode(bytes, Count(bytes, count));
}
std::wstring StringEncoder::Decode(const std::string& bytes, std::size_t count) const {
    return impl_->Decode(bytes.data(), Count(bytes, count));
}
StringView StringEncoder::Decode(const Allocator<wchar_t>& out, const char* bytes,
                                 std::size_t count) const {
    return impl_->Decode(out, bytes, Count(bytes, count));
}
StringView StringEncoder::Decode(const Allocator<wchar_t>& out, const std::string& bytes,
                                 std::size_t count) const {
    return impl_->Decode(out, bytes.data(), Count(bytes, count));
}

Encoding::Type StringEncoder::GetEncoding() const { return impl_->GetEncoding(); }

}  // namespace ovra
