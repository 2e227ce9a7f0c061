/*
 * Turns a Range or Content-Range value into inclusive byte pairs and a size, and copies the chosen
 * bytes out of a stream. For a Range value the size grows with each pair; for a Content-Range it
 * is set to the complete length. CreateRangeStream then walks the stored pairs in order, while
 * IsAllow uses only the call's context and the thread's session. Nothing here empties the list, so
 * a second Calc on one object adds to what the first left.
 */
#include "rpc/ranges.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <string_view>

#include "base/http/context.h"
#include "base/http/session.h"
#include "base/text/destringify.h"
#include "base/text/regexp.h"
#include "base/text/string_view.h"
#include "rpc/rpc_constants.h"
#include "rpc/rpc_errors.h"

namespace ovra::rpc {

namespace {

constexpr std::size_t kCopyBlock = 65536;

// Callers get one exception type for a bad number: a DeStringifyError passes through unchanged,
// and other library exceptions are rewrapped as one with their code and messages kept.
unsigned long Number(const StringView& digits) {
    try {
        return DeStringify<unsigned long>::FromString(digits);
    } catch (const DeStringifyError&) {
        throw;
    } catch (const Exception& e) {
        throw DeStringifyError(e.ErrorCode(), e.ErrorMessageSafe(), e.ErrorUserMessage());
    }
}

bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
    return std::wstring_view(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

void Ranges::AddRange(unsigned long first, unsigned long last) {
    ranges_.emplace_back(first, last);
    // An inverted pair is stored but not counted; for (10, 2) the unsigned subtraction would wrap
    // to a huge length.
    if (last >= first) size_ += last - first + 1;
}

bool Ranges::AddWithinLimit(unsigned long first, unsigned long last) {
    // The size is a sum of lengths; past the largest 64-bit value it would wrap to a small
    // number and describe a body far shorter than the one sent.
    if (last - first >= std::numeric_limits<unsigned long>::max() - size_) return false;
    AddRange(first, last);
    return true;
}

bool Ranges::IsAllow(const IContext& context) {
    // Keys the server fills: 66 marks a request that may be answered in parts, 7 holds its
    // method, 15 its result kind.
    if (!context.Get(66)) return false;
    // Only null means absent; an empty value under key 66 or AllowRange still counts as present.
    const wchar_t* method = context.Get(7);
    if (!method) return false;
    if (method != REQUEST_GET) {
        if (method != REQUEST_POST) return false;
        const wchar_t* result = context.Get(15);
        if (!result ||
            std::wstring_view(result).find(L"raw_file_result") == std::wstring_view::npos) {
            return false;
        }
    }
    if (Session::TaskMethodName() == Session::MethodName()) return true;
    return context.Get(L"AllowRange") != nullptr;
}

bool Ranges::Calc(const std::wstring& range, unsigned long size) {
    if (size == 0 || range.empty()) return false;
    static const std::wstring_view kPrefix = L"bytes=";
    if (!StartsWith(range, kPrefix)) return false;
    // Anchored at the end only, so text before the digits is passed over: " 5-6" reads as 5-6, and
    // "1-2-3" as 2-3.
    static const RegExp element(StringView(L"([0-9]*)-([0-9]*)$"));
    const std::wstring_view rest = std::wstring_view(range).substr(kPrefix.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = rest.find(L',', start);
        const std::wstring_view text =
            rest.substr(start, comma == std::wstring_view::npos ? rest.npos : comma - start);
        RegExpMatchResult match;
        if (!element.Search(StringView(text.data(), text.size()), match)) return false;
        const StringView firstDigits = match[1];
        const StringView lastDigits = match[2];
        if (!firstDigits.empty()) {
            const unsigned long first = Number(firstDigits);
            unsigned long last = std::numeric_limits<unsigned long>::max();
            if (!lastDigits.empty()) {
                last = Number(lastDigits);
                // Checked before the end is cut to the resource, so 5-3 spoils the whole value
                // while 1000-1100 of 1000 bytes is merely skipped.
                if (first > last) return false;
            }
            // An open end holds the maximum and is cut here to the last byte. Testing first < size
            // beforehand keeps the cut end from falling below the start, which AddWithinLimit
            // relies on.
            if (first < size && !AddWithinLimit(first, std::min(last, size - 1))) return false;
        } else {
            if (lastDigits.empty()) return false;
            const unsigned long suffix = Number(lastDigits);
            // Past this line size - suffix cannot wrap: the last 200 of 1000 bytes become 800 to
            // 999.
            if (suffix >= size) return false;
            // "-0" selects no byte; it is skipped like a range beyond the resource.
            if (suffix > 0 && !AddWithinLimit(size - suffix, size - 1)) return false;
        }
        if (comma == std::wstring_view::npos) break;
        // A trailing comma leaves an empty element, which fails the pattern on the next pass.
        start = comma + 1;
    }
    if (ranges_.empty()) throw RequestedRangeNotSatisfiable(size);
    return true;
}

bool Ranges::Calc(const std::wstring& content_range) {
    static const std::wstring_view kPrefix = L"bytes ";
    if (content_range.empty() || !StartsWith(content_range, kPrefix)) return false;
    static const RegExp form(StringView(L"([0-9]*)-([0-9]*)/([0-9]*)$"));
    const std::wstring_view rest = std::wstring_view(content_range).substr(kPrefix.size());
    RegExpMatchResult match;
    if (!form.Search(StringView(rest.data(), rest.size()), match)) return false;
    // The pattern lets digits be missing, so -9/100, 5-/100 and 0-9/ get this far.
    if (match[1].empty() || match[2].empty() || match[3].empty()) return false;
    const unsigned long first = Number(match[1]);
    const unsigned long last = Number(match[2]);
    const unsigned long complete = Number(match[3]);
    size_ = complete;
    // A range that does not lie within the resource cannot be placed in it: read as the
    // whole resource or cut to fit, the body would land at the wrong offset.
    if (last < first || last >= complete) {
        throw ParseError(L"Content-Range " + content_range +
                         L" does not lie within the complete length");
    }
    // A complete length of 0 has already thrown, since no last position is below it, so complete -
    // 1 cannot wrap.
    if (first == 0 && last == complete - 1) return true;
    ranges_.emplace_back(first, last);
    return true;
}

std::shared_ptr<std::iostream> Ranges::CreateRangeStream(std::istream& input) const {
    auto result = std::make_shared<std::stringstream>();
    std::vector<char> block(kCopyBlock);
    for (const Range& range : ranges_) {
        if (range.second < range.first) continue;
        // Reading up to the end in an earlier range leaves the stream failed, and the seek would
        // then do nothing.
        input.clear();
        input.seekg(static_cast<std::streamoff>(range.first), std::ios::beg);
        unsigned long remaining = range.second - range.first + 1;
        while (remaining > 0 && input) {
            const auto want =
                static_cast<std::streamsize>(std::min<unsigned long>(remaining, kCopyBlock));
            input.read(block.data(), want);
            // A short read fails the stream but still delivers bytes; they are written before the
            // loop condition sees the failure.
            const std::streamsize got = input.gcount();
            if (got <= 0) break;
            result->write(block.data(), got);
            remaining -= static_cast<unsigned long>(got);
        }
    }
    return result;
}

}  // namespace ovra::rpc
