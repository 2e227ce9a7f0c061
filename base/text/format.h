// The positional formatter: "%1%", "%2%", ... in a pattern are replaced by the texts of the
// arguments (ovra::Stringify), "%%" by one percent sign.
//
//   std::wstring s = ovra::Format(L"%2% of %1% files copied (%3%%%)", 10, 7, 70);
//   // s == L"7 of 10 files copied (70%)"
//
// Arguments may be referenced in any order, several times or not at all; each one is
// rendered at most once per call, straight into the output, and later references copy the
// text already written. Arguments are held by reference and must outlive the call.
//
// A narrow text argument of the wide formatter (a literal, const char*, std::string,
// std::string_view, ovra::BinaryStringView) is taken as UTF-8, each invalid sequence shown
// as U+FFFD, so that the text of an exception reads as written; it is never refused:
//
//   std::wstring Describe(const std::exception& e) {   // e.what() "нет файла"
//       return ovra::Format(L"failed: %1%", e.what());   // L"failed: нет файла"
//   }
//
// Errors (all ovra::Exception, built from the message alone): a placeholder without its
// closing '%', an index that is no unsigned 32-bit decimal number, and an index of 0 or
// beyond the arguments. An argument's own rendering errors pass through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "base/text/allocator.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace ovra {
namespace detail {

// Where an argument's first rendering lies in the output, relative to the output's start at
// the formatter's entry; length 0 means not rendered yet. One per argument and per call,
// zeroed by the caller.
struct ToStringCachePosition {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// One formatter argument of character type T.
template <class T>
class LazyToStringable {
public:
    virtual ~LazyToStringable() = default;

    // Writes the argument's text at out.start, following the writer contract.
    virtual void DoToString(const Allocator<T>& out) const = 0;

    // Appends the argument's text at out.end; out.start is restored, also on exceptions.
    void ToString(const Allocator<T>& out) const {
        NestedWrite(out, [this](const Allocator<T>& target) { DoToString(target); });
    }

    // Appends the argument's text at out.end: a copy of the text the cache points to when
    // the argument was rendered before in this call, a fresh rendering otherwise (recorded
    // in the cache relative to out.start). A rendering of empty text is not recorded.
    void ToStringCached(const Allocator<T>& out, ToStringCachePosition& cache) const {
        if (cache.length != 0) {
            T* dst = AppendUninitialized(out, cache.length);
            // Read the source after the growth above: it may have moved the storage.
            const T* src = out.Buffer() + out.start + cache.offset;
            std::memcpy(dst, src, cache.length * sizeof(T));
            return;
        }
        const uint64_t offset = out.end - out.start;
        const auto range =
            NestedWrite(out, [this](const Allocator<T>& target) { DoToString(target); });
        cache.offset = offset;
        cache.length = range.second;
    }
};

// An argument of type V, rendered through Stringify<V>; refers to the caller's value.
template <class T, class V>
class LazyToStringableImpl final : public LazyToStringable<T> {
public:
    explicit LazyToStringableImpl(const V& v) : value(&v) {}

    void DoToString(const Allocator<T>& out) const override { Stringify<V>::ToString(out, *value); }

    const V* value;
};

// Formats `pattern` with `args` (count entries, as has `cache`) and appends the result at
// out.end. Returns the view from out.start to the final out.end (so text that the target
// held between start and end on entry is part of it). Throws ovra::Exception on a malformed
// pattern; on any exception out.start is restored and what was written so far is committed.
template <class T>
typename StringViewTypeHelper<T>::type FormatImpl(
    const Allocator<T>& out, const typename StringViewTypeHelper<T>::type& pattern,
    const LazyToStringable<T>* const* args, uint64_t count, ToStringCachePosition* cache);

extern template StringView FormatImpl<wchar_t>(const Allocator<wchar_t>&, const StringView&,
                                               const LazyToStringable<wchar_t>* const*, uint64_t,
                                               ToStringCachePosition*);
extern template BinaryStringView FormatImpl<char>(const Allocator<char>&, const BinaryStringView&,
                                                  const LazyToStringable<char>* const*, uint64_t,
                                                  ToStringCachePosition*);

// The arguments of one call: their wrappers, the pointer table and the zeroed cache.
template <class T, class... Args>
class FormatArguments {
public:
    static constexpr uint64_t kCount = sizeof...(Args);

    explicit FormatArguments(const Args&... args) : impls_(args...) {
        std::apply(
            [this](const auto&... impl) {
                uint64_t i = 0;
                ((pointers[i++] = &impl), ...);
            },
            impls_);
    }
    FormatArguments(const FormatArguments&) = delete;
    FormatArguments& operator=(const FormatArguments&) = delete;

    const LazyToStringable<T>* pointers[kCount ? kCount : 1] = {};
    ToStringCachePosition cache[kCount ? kCount : 1] = {};

private:
    std::tuple<LazyToStringableImpl<T, Args>...> impls_;
};

// The room an argument is expected to take: its length for a text, 8 for anything else.
template <class V>
uint64_t FormatSizeEstimate(const V& value) {
    if constexpr (std::is_base_of_v<BasicStringView<wchar_t>, V> ||
                  std::is_base_of_v<BasicStringView<char>, V> || std::is_same_v<V, std::wstring> ||
                  std::is_same_v<V, std::string>) {
        return value.size();
    } else {
        return 8;
    }
}

}  // namespace detail

// Formats into any output target, appending at out.end; returns the view from out.start.
template <class T, class... Args>
typename detail::StringViewTypeHelper<T>::type FormatTo(
    const Allocator<T>& out, const typename detail::StringViewTypeHelper<T>::type& pattern,
    const Args&... args) {
    detail::FormatArguments<T, Args...> packed(args...);
    return detail::FormatImpl<T>(out, pattern, packed.pointers, packed.kCount, packed.cache);
}

// The writer-contract form, for use inside a Stringify instance: the formatted text lands at
// out.start (anything between start and end is dropped) and out.end is set behind it.
template <class T, class... Args>
typename detail::StringViewTypeHelper<T>::type WriteFormatted(
    const Allocator<T>& out, const typename detail::StringViewTypeHelper<T>::type& pattern,
    const Args&... args) {
    out.end = out.start;
    return FormatTo<T>(out, pattern, args...);
}

// Appends the formatted text to the end of `target`, sizing it once from an estimate (the
// pattern's length plus each text argument's length, 8 for other arguments) and trimming
// it to the real length at the end. The pattern or an argument may be (or point into) the
// target itself: the text is then formatted apart first, since sizing the target moves it.
template <class... Args>
void AppendFormat(std::wstring& target, const StringView& pattern, const Args&... args) {
    if (detail::ReadsFromTarget(target, pattern) ||
        (detail::ReadsFromTarget(target, args) || ...)) {
        std::wstring text;
        AppendFormat(text, pattern, args...);
        target += text;
        return;
    }
    uint64_t estimate = pattern.size();
    ((estimate += detail::FormatSizeEstimate(args)), ...);
    StlContainerAllocator<std::wstring> out(target);
    target.resize(out.origin + estimate);
    out.buffer = target.data() + out.origin;
    out.capacity = estimate;
    FormatTo<wchar_t>(out, pattern, args...);
}

// The formatted text as a new wide string.
template <class... Args>
std::wstring Format(const StringView& pattern, const Args&... args) {
    std::wstring result;
    AppendFormat(result, pattern, args...);
    return result;
}

}  // namespace ovra
