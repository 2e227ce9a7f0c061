// ovra::OptArray<T>: an array of optional values, each element present or missing, with its
// comma-separated text form.
//
//   ovra::OptArray<long> a{1L, boost::none, 3L};
//   ovra::ToWString(a);                                     // L"1,null,3"
//   auto b = ovra::DeStringify<ovra::OptArray<long>>::FromString(L"1,null,3");
//   auto s = ovra::DeStringify<ovra::OptArray<std::wstring>>::FromString(L"\"a\", null");
//
// Text forms:
// - strings: each present element in double quotes, unescaped; "null" for a missing one.
// Reading skips blanks (U+0020) around elements, takes "null" in any case, and accepts one
// trailing comma.
// - others (long, int, short, boost::uuids::uuid, bool, double, float): each element's own
// text; "null" for a missing one. Reading splits at every ",": a part beginning with "n" or
// "N" is a missing element, every other part is trimmed and read by the element type's
// conversion.
// No brackets; an empty array is the empty text. Arrays of boost::uuids::uuid need
// <boost/uuid/uuid.hpp> at the caller.
#pragma once

#include <boost/optional/optional.hpp>
#include <string>
#include <vector>

#include "base/text/allocator.h"
#include "base/text/destringify.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace boost::uuids {
struct uuid;
}  // namespace boost::uuids

namespace ovra {

template <class T>
class OptArray : public std::vector<boost::optional<T>> {
public:
    using std::vector<boost::optional<T>>::vector;
};

namespace detail {

// The list form shared by every non-string element type: the elements' texts separated by
// ",", "null" for a missing one; `write(out, element)` writes a present element.
template <class T, class Writer>
void WriteOptArrayItems(const Allocator<wchar_t>& out, const OptArray<T>& array, Writer&& write) {
    AllocatorAppendScope<wchar_t> scope(out);
    bool first = true;
    for (const auto& element : array) {
        if (!first) scope.Append(L",", 1);
        first = false;
        if (element) {
            scope.Append([&](const Allocator<wchar_t>& target) { write(target, *element); });
        } else {
            scope.Append(L"null", 4);
        }
    }
}

// Reads the list form: the empty text is the empty array; otherwise the text is cut at every
// ",", a part beginning with "n" or "N" is a missing element and every other part is trimmed
// and handed to `read`, whose result is the element. The first failure propagates.
template <class T, class Reader>
OptArray<T> ReadOptArrayItems(const StringView& text, Reader&& read) {
    OptArray<T> result;
    if (text.size() == 0) return result;
    SplitEnumerator<wchar_t> items(text, StringView(L","));
    while (items.MoveNext()) {
        const StringView item = items.GetCurrent();
        if (item.size() != 0 && (item.data()[0] == L'n' || item.data()[0] == L'N')) {
            result.emplace_back();
        } else {
            result.emplace_back(read(item.trimmed()));
        }
    }
    return result;
}

// Writes the elements separated by ",", "null" for a missing one, following the writer
// contract. Instances: long, int, short, boost::uuids::uuid, bool, double, float.
template <class T>
void WriteOptArray(const Allocator<wchar_t>& out, const OptArray<T>& array);

// Reads the split form; an empty text gives an empty array. Element failures propagate as
// DeStringifyError (or another ovra::Exception). Instances: short, int, long,
// boost::uuids::uuid, float, double, bool.
template <class T>
OptArray<T> ReadOptArray(const StringView& text);

extern template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<long>&);
extern template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<int>&);
extern template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<short>&);
extern template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<boost::uuids::uuid>&);
extern template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<bool>&);
extern template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<double>&);
extern template void WriteOptArray(const Allocator<wchar_t>&, const OptArray<float>&);
extern template OptArray<short> ReadOptArray(const StringView&);
extern template OptArray<int> ReadOptArray(const StringView&);
extern template OptArray<long> ReadOptArray(const StringView&);
extern template OptArray<boost::uuids::uuid> ReadOptArray(const StringView&);
extern template OptArray<float> ReadOptArray(const StringView&);
extern template OptArray<double> ReadOptArray(const StringView&);
extern template OptArray<bool> ReadOptArray(const StringView&);

}  // namespace detail

// Quoted elements: "a",null,"b".
template <>
struct Stringify<OptArray<std::wstring>> {
    static void ToString(const Allocator<wchar_t>& out, const OptArray<std::wstring>& array);
};

template <class T>
struct Stringify<OptArray<T>> {
    static void ToString(const Allocator<wchar_t>& out, const OptArray<T>& array) {
        detail::WriteOptArray(out, array);
    }
};

// Throws DeStringifyError naming the type "массив строк", quoting the whole text.
template <>
struct DeStringify<OptArray<std::wstring>> {
    static OptArray<std::wstring> FromString(const StringView& text);
};

template <class T>
struct DeStringify<OptArray<T>> {
    static OptArray<T> FromString(const StringView& text) { return detail::ReadOptArray<T>(text); }
};

// An optional value: its value's text when present, "null" when missing.
template <class T>
struct Stringify<boost::optional<T>> {
    template <class C>
    static void ToString(const Allocator<C>& out, const boost::optional<T>& value) {
        if (value) {
            Stringify<T>::ToString(out, *value);
        } else {
            static constexpr C kNull[] = {'n', 'u', 'l', 'l'};
            detail::WriteText(out, kNull, 4);
        }
    }
};

}  // namespace ovra
