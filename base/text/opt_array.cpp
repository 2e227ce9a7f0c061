#include "base/text/opt_array.h"

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cwchar>
#include <exception>

namespace ovra {

namespace {

constexpr wchar_t kNullText[] = L"null";
constexpr wchar_t kStringArray[] = L"массив строк";

// Element texts of the non-string arrays.
template <class T>
void WriteElement(const Allocator<wchar_t>& out, const T& value) {
    Stringify<T>::ToString(out, value);
}

// A UUID as 36 lower-case hexadecimal digits in groups of 8-4-4-4-12.
void WriteElement(const Allocator<wchar_t>& out, const boost::uuids::uuid& value) {
    wchar_t text[36];
    std::size_t i = 0;
    for (std::size_t byte = 0; byte < 16; ++byte) {
        if (byte == 4 || byte == 6 || byte == 8 || byte == 10) text[i++] = L'-';
        static constexpr wchar_t kHex[] = L"0123456789abcdef";
        text[i++] = kHex[value.data[byte] >> 4];
        text[i++] = kHex[value.data[byte] & 0xF];
    }
    detail::WriteText(out, text, 36);
}

template <class T>
T ReadElement(const StringView& text) {
    return detail::DeStringifyImpl<T>(text);
}

// Boost's generator reads 32 hexadecimal digits with optional hyphens and braces.
template <>
boost::uuids::uuid ReadElement<boost::uuids::uuid>(const StringView& text) {
    try {
        return boost::uuids::string_generator()(text.begin(), text.end());
    } catch (const std::exception&) {
        detail::ThrowDeStringifyError(text, L"UUID");
    }
}

bool IsBlankChar(wchar_t c) { return c == L' '; }

}  // namespace

namespace detail {

template <class T>
void WriteOptArray(const Allocator<wchar_t>& out, const OptArray<T>& array) {
    WriteOptArrayItems(out, array,
                       [](const Allocator<wchar_t>& t, const T& value) { WriteElement(t, value); });
}

template <class T>
OptArray<T> ReadOptArray(const StringView& text) {
    return ReadOptArrayItems<T>(text, [](const StringView& item) { return ReadElement<T>(item); });
}

template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<long>&);
template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<int>&);
template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<short>&);
template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<boost::uuids::uuid>&);
template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<bool>&);
template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<double>&);
template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<float>&);
template OptArray<short> ReadOptArray(const StringView&);
template OptArray<int> ReadOptArray(const StringView&);
template OptArray<long> ReadOptArray(const StringView&);
template OptArray<boost::uuids::uuid> ReadOptArray(const StringView&);
template OptArray<float> ReadOptArray(const StringView&);
template OptArray<double> ReadOptArray(const StringView&);
template OptArray<bool> ReadOptArray(const StringView&);

}  // namespace detail

void Stringify<OptArray<std::wstring>>::ToString(const Allocator<wchar_t>& out,
                                                 const OptArray<std::wstring>& array) {
    uint64_t total = array.empty() ? 0 : array.size() - 1;
    for (const auto& element : array) total += element ? element->size() + 2 : 4;
    wchar_t* dst = detail::WriteUninitialized(out, total);
    bool first = true;
    for (const auto& element : array) {
        if (!first) *dst++ = L',';
        first = false;
        if (element) {
            *dst++ = L'"';
            std::wmemcpy(dst, element->data(), element->size());
            dst += element->size();
            *dst++ = L'"';
        } else {
            std::wmemcpy(dst, kNullText, 4);
            dst += 4;
        }
    }
}

OptArray<std::wstring> DeStringify<OptArray<std::wstring>>::FromString(const StringView& text) {
    const wchar_t* const begin = text.data();
    const wchar_t* const end = begin + text.size();
    const wchar_t* p = begin;
    auto fail = [&]() { detail::ThrowDeStringifyError(text, kStringArray); };
    auto skip_blanks = [&]() {
        while (p < end && IsBlankChar(*p)) ++p;
    };

    OptArray<std::wstring> result;
    skip_blanks();
    if (p == end) return result;
    for (;;) {
        // One element: a quoted text or the word null.
        if (*p == L'"') {
            const wchar_t* search = p + 1;
            const wchar_t* closing = nullptr;
            while (search < end) {
                const wchar_t* q =
                    std::wmemchr(search, L'"', static_cast<std::size_t>(end - search));
                if (!q) break;
                if (q[-1] != L'\\' || q - 1 == p) {
                    closing = q;
                    break;
                }
                search = q + 1;
            }
            if (!closing) fail();
            result.emplace_back(std::wstring(p + 1, closing));
            p = closing + 1;
        } else if (*p == L'n' || *p == L'N') {
            static constexpr wchar_t kRest[] = L"ull";
            if (end - p < 4) fail();
            for (int i = 0; i < 3; ++i)
                if ((p[1 + i] | 0x20) != kRest[i]) fail();
            result.emplace_back();
            p += 4;
        } else {
            fail();
        }
        // After an element: the end, or a comma and (unless only blanks follow) the next.
        skip_blanks();
        if (p == end) break;
        if (*p != L',') fail();
        ++p;
        skip_blanks();
        if (p == end) break;
    }
    return result;
}

}  // namespace ovra
