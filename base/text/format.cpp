/*
 * Turns a pattern with numbered placeholders into text in a single left-to-right pass. Literal
 * runs are copied to the output, a doubled percent sign becomes one, and a placeholder's number is
 * parsed, checked against the argument count and used to pick the argument that renders itself at
 * the end of the output. A cache entry per argument lets a repeated reference copy the earlier
 * text instead of rendering again. Malformed patterns leave through separate throwing helpers that
 * quote the pattern in their message.
 */
#include "base/text/format.h"

#include <cstring>
#include <cwchar>

#include "base/text/encoding.h"
#include "base/text/exception.h"

namespace ovra::detail {

namespace {

// Ends inside an open quotation mark; whoever uses it appends the pattern and then the closing
// mark.
const wchar_t kParseErrorPrefix[] = L"Ошибка разбора строки формата \"";

// Error texts are wide; byte patterns enter them decoded as ASCII.
std::wstring Wide(const wchar_t* text, uint64_t n) { return std::wstring(text, n); }
std::wstring Wide(const char* text, uint64_t n) {
    return DecodeString<Encoding::ASCII>(text, n, BaseReplacePolicy<wchar_t>(L'\uFFFD'));
}

// Quotes the pattern from the unmatched '%' to its end: for "a %1" opening is 2 and the quoted
// part is "%1". Like the other throwers it is kept out of line, so that building messages does not
// burden the formatting loop.
template <class T>
[[noreturn]] __attribute__((noinline, cold)) void ThrowMissingClosingPercent(const T* pattern,
                                                                             uint64_t size,
                                                                             uint64_t opening) {
    std::wstring message = kParseErrorPrefix;
    message += Wide(pattern, size);
    message += L"\":\nотсутствует завершающий символ '%' в аргументе \"";
    message += Wide(pattern + opening, size - opening);
    message += L'"';
    throw Exception(message);
}

template <class T>
[[noreturn]] __attribute__((noinline, cold)) void ThrowNonNumericIndex(const T* pattern,
                                                                       uint64_t size,
                                                                       const T* index,
                                                                       uint64_t index_size) {
    std::wstring message = kParseErrorPrefix;
    message += Wide(pattern, size);
    message += L"\":\nаргумент имеет нечисловой индекс: ";
    message += Wide(index, index_size);
    throw Exception(message);
}

// Here the placeholder itself parsed correctly, so the message gives the number asked for and the
// number of arguments passed.
template <class T>
[[noreturn]] __attribute__((noinline, cold)) void ThrowNoSuchArgument(const T* pattern,
                                                                      uint64_t size, uint64_t index,
                                                                      uint64_t count) {
    std::wstring message = L"В строке формата \"";
    message += Wide(pattern, size);
    message += L"\" встречена ссылка на несуществующий аргумент \"";
    AppendTo(message, index);
    message += L"\nКоличество переданных аргументов: ";
    AppendTo(message, count);
    throw Exception(message);
}

// Overloads let the template search with the C library function for its character type. The result
// is null when the range holds no '%'.
inline const wchar_t* FindPercent(const wchar_t* from, const wchar_t* to) {
    return std::wmemchr(from, L'%', static_cast<size_t>(to - from));
}
inline const char* FindPercent(const char* from, const char* to) {
    return static_cast<const char*>(std::memchr(from, '%', static_cast<size_t>(to - from)));
}

// The argument number between two '%': decimal digits only (a sign or a blank is no part of
// an index), at most 32 bits of value; anything else is the non-numeric-index error.
template <class T>
uint64_t ParseIndex(const T* pattern, uint64_t size, const T* first, const T* last) {
    const uint64_t n = static_cast<uint64_t>(last - first);
    constexpr uint64_t kMaxIndex = 0xFFFFFFFFu;
    uint64_t value = 0;
    for (const T* p = first; p < last; ++p) {
        if (*p < T('0') || *p > T('9')) ThrowNonNumericIndex(pattern, size, first, n);
        value = value * 10 + static_cast<uint64_t>(*p - T('0'));
        // Checked after each digit, so value is at most 32 bits wide before the next
        // multiplication and cannot overflow 64 bits. "4294967296" fails on its last digit:
        // 429496729 * 10 + 6 exceeds the limit by one. Leading zeros are harmless: "01" is 1.
        if (value > kMaxIndex) ThrowNonNumericIndex(pattern, size, first, n);
    }
    // An empty range skips the loop and would otherwise return 0, which reads as a number.
    if (n == 0) ThrowNonNumericIndex(pattern, size, first, n);
    return value;
}

}  // namespace

// With arguments "a" and "bc" and an empty target, "%2%-%1%-%2%" writes "bc", "-", "a", "-"; the
// last reference then finds offset 0, length 2 in the cache and copies "bc", giving "bc-a-bc".
template <class T>
typename StringViewTypeHelper<T>::type FormatImpl(
    const Allocator<T>& out, const typename StringViewTypeHelper<T>::type& pattern,
    const LazyToStringable<T>* const* args, uint64_t count, ToStringCachePosition* cache) {
    // The hold keeps the storage pointer valid across the steps; releasing it (also while
    // unwinding) commits what was written. Restoring start happens before the release.
    AllocatorRef hold(out);
    // Must stay declared after hold: locals are destroyed in reverse order, so an exception from
    // an argument restores start first and the commit then sees the entry value.
    struct RestoreStart {
        const BasicAllocator& out;
        uint64_t entry;
        ~RestoreStart() { out.start = entry; }
    } restore{out, out.start};

    const T* const begin = pattern.data();
    const uint64_t size = pattern.size();
    const T* const end = begin + size;
    const T* p = begin;
    while (p < end) {
        const T* percent = FindPercent(p, end);
        if (!percent) {
            AppendText(out, p, static_cast<uint64_t>(end - p));
            break;
        }
        if (percent > p) AppendText(out, p, static_cast<uint64_t>(percent - p));
        // The bound is tested before percent[1] is read, since the pattern may end with this '%'
        // and need not be NUL-terminated.
        if (percent + 1 < end && percent[1] == T('%')) {
            *AppendUninitialized(out, 1) = T('%');
            p = percent + 2;
            continue;
        }
        // The next '%' closes the placeholder whatever lies between. In "100% of %1%" the first
        // pair encloses " of ", which fails as a non-numeric index; a literal percent sign has to
        // be doubled.
        const T* closing = percent + 1 < end ? FindPercent(percent + 1, end) : nullptr;
        if (!closing)
            ThrowMissingClosingPercent(begin, size, static_cast<uint64_t>(percent - begin));
        const uint64_t index = ParseIndex(begin, size, percent + 1, closing);
        // Placeholders count from 1 and the tables from 0; rejecting 0 here keeps index - 1 from
        // wrapping around.
        if (index == 0 || index > count) ThrowNoSuchArgument(begin, size, index, count);
        args[index - 1]->ToStringCached(out, cache[index - 1]);
        p = closing + 1;
    }

    // Released before the view is built, so that the view is taken from the output's state after
    // the commit.
    hold.Release();
    return typename StringViewTypeHelper<T>::type(out.Buffer() + out.start, out.end - out.start);
}

// The template body is visible only in this source file, and the header declares these two
// instances extern; another character type would need its own line here to link.
template StringView FormatImpl<wchar_t>(const Allocator<wchar_t>&, const StringView&,
                                        const LazyToStringable<wchar_t>* const*, uint64_t,
                                        ToStringCachePosition*);
template BinaryStringView FormatImpl<char>(const Allocator<char>&, const BinaryStringView&,
                                           const LazyToStringable<char>* const*, uint64_t,
                                           ToStringCachePosition*);

}  // namespace ovra::detail
