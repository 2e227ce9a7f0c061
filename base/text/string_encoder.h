// A converter bound to one code page chosen at run time, for code that keeps the code page
// in a setting. Conversions raise what the throwing policy of encoding.h raises.
//
//   ovra::StringEncoder enc(ovra::Encoding::Windows1251);
//   std::string bytes = enc.Encode(L"привет");
//   std::wstring text = enc.Decode(bytes);
//
// A count of npos (size_t(-1)) takes a pointer's text up to its NUL, or a string whole;
// any other count takes that many units from the start and must not exceed the length.
// One object may be used from several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/text/string_view.h"

namespace ovra {

class StringEncoder {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    class IImplEncoder {
    public:
        virtual ~IImplEncoder() = default;
        virtual std::string Encode(const wchar_t* data, std::size_t size) const = 0;
        virtual BinaryStringView Encode(const Allocator<char>& out, const wchar_t* data,
                                        std::size_t size) const = 0;
        virtual std::wstring Decode(const char* data, std::size_t size) const = 0;
        virtual StringView Decode(const Allocator<wchar_t>& out, const char* data,
                                  std::size_t size) const = 0;
        virtual Encoding::Type GetEncoding() const = 0;
        virtual StringEncoder Clone() const = 0;
    };

    template <Encoding::Type E>
    class ImplEncoder;

    // Throws std::logic_error "Unknown encoding" for a value outside 0 to 7.
    explicit StringEncoder(Encoding::Type encoding);
    // Copies own a fresh implementation of the same code page (there is no moved-from
    // state: moving copies).
    StringEncoder(const StringEncoder& other);
    StringEncoder& operator=(const StringEncoder& other);
    ~StringEncoder();

    std::string Encode(const wchar_t* text, std::size_t count = npos) const;
    std::string Encode(const std::wstring& text, std::size_t count = npos) const;
    BinaryStringView Encode(const Allocator<char>& out, const wchar_t* text,
                            std::size_t count = npos) const;
    BinaryStringView Encode(const Allocator<char>& out, const std::wstring& text,
                            std::size_t count = npos) const;

    std::wstring Decode(const char* bytes, std::size_t count = npos) const;
    std::wstring Decode(const std::string& bytes, std::size_t count = npos) const;
    StringView Decode(const Allocator<wchar_t>& out, const char* bytes,
                      std::size_t count = npos) const;
    StringView Decode(const Allocator<wchar_t>& out, const std::string& bytes,
                      std::size_t count = npos) const;

    Encoding::Type GetEncoding() const;

private:
    explicit StringEncoder(std::unique_ptr<IImplEncoder> impl);

    std::unique_ptr<IImplEncoder> impl_;
};

}  // namespace ovra
