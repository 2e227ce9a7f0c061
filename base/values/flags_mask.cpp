/*
 * Converts a flags mask between its map and its text form. Writing walks the map twice, once for
 * indexes and once for states, so the two lists match by position. For reading, Scan cuts the text
 * into three parts, Split divides the first two at commas, and FlagNumber and Named turn each pair
 * of items into an entry. The stream operators and Stringify go through the same two conversions
 * and only change the character type.
 */
#include "base/values/flags_mask.h"

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

#include "base/text/encoding.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

// Each bool adds as 0 or 1; a sum of 2 is what selects the complement form in both StateName and
// ToString.
int CountStates(const FlagsMask::States& s) {
    return std::get<0>(s) + std::get<1>(s) + std::get<2>(s);
}

// For a two-state set this names the missing state: {true, false, true} gives false, and ToString
// signals it by negating the index.
const wchar_t* StateName(const FlagsMask::States& s) {
    if (CountStates(s) == 2) {
        if (!std::get<0>(s)) return L"true";
        if (!std::get<1>(s)) return L"false";
        return L"null";
    }
    if (std::get<0>(s)) return L"true";
    if (std::get<1>(s)) return L"false";
    if (std::get<2>(s)) return L"null";
    return L"";
}

// Empty items are kept, and an empty list yields one empty item, so FromString tests for empty
// lists before splitting.
std::vector<std::wstring> Split(const std::wstring& list) {
    std::vector<std::wstring> items;
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(L',', from);
        items.push_back(list.substr(from, comma == std::wstring::npos ? comma : comma - from));
        if (comma == std::wstring::npos) return items;
        from = comma + 1;
    }
}

// The three parts of the text form, found by one walk over the text.
bool Scan(const std::wstring& text, std::wstring& indexes, std::wstring& states,
          std::wstring& tail) {
    // p only moves forward, and whatever stands before an expected character is skipped, so blanks
    // or other text around the brackets do no harm.
    size_t p = 0;
    const auto skip_past = [&](wchar_t c) {
        const size_t found = text.find(c, p);
        if (found == std::wstring::npos) return false;
        p = found + 1;
        return true;
    };
    const auto take_until = [&](wchar_t c, std::wstring& part) {
        const size_t found = text.find(c, p);
        if (found == std::wstring::npos) return false;
        part = text.substr(p, found - p);
        p = found + 1;
        return true;
    };
    // The order of these calls is the grammar, and the first missing character ends the walk. For
    // [[2,-5],[null,false],true] the parts are "2,-5", "null,false" and ",true", the tail keeping
    // its comma.
    return skip_past(L'[') && skip_past(L'[') && take_until(L']', indexes) && skip_past(L',') &&
           skip_past(L'[') && take_until(L']', states) && take_until(L']', tail);
}

// The decimal number an index item begins with (blanks before it allowed), 0 for an item
// without one. The text form writes a complement as a negated 32-bit number, so a number
// beyond +-2147483647 could not be written back and is refused rather than cut.
long FlagNumber(const std::wstring& item) {
    const wchar_t* begin = item.c_str();
    wchar_t* end = nullptr;
    // wcstol leaves errno alone on success, so an old ERANGE would make a good number look out of
    // range.
    errno = 0;
    const long number = std::wcstol(begin, &end, 10);
    if (end == begin) return 0;
    constexpr long kLargest = std::numeric_limits<std::int32_t>::max();
    // Where long has 32 bits, an overflowing number comes back as 2147483647 and would pass the
    // comparison; errno catches it. The symmetric limit also lets FromString negate the result
    // without overflow.
    if (errno == ERANGE || number > kLargest || number < -kLargest)
        detail::ThrowInternalError(L"Ошибка значения маски флага в строке!");
    return number;
}

// A name is found anywhere in the item, so xfalsex counts as false. With complement set, the named
// state is the one left out: false becomes {true, false, true}.
FlagsMask::States Named(const std::wstring& item, bool complement) {
    FlagsMask::States one;
    if (item.find(L"true") != std::wstring::npos) {
        one = {true, false, false};
    } else if (item.find(L"false") != std::wstring::npos) {
        one = {false, true, false};
    } else if (item.find(L"null") != std::wstring::npos) {
        one = {false, false, true};
    } else {
        detail::ThrowInternalError(L"Ошибка значения маски флага в строке!");
    }
    if (complement) one = {!std::get<0>(one), !std::get<1>(one), !std::get<2>(one)};
    return one;
}

}  // namespace

// The reference points into the map and holds until that entry is erased or the whole map is
// replaced.
const FlagsMask::States& FlagsMask::MaskOf(unsigned long index) const {
    const auto found = mask_.find(index);
    if (found == mask_.end())
        detail::ThrowInternalError(L"Для заданного индекса не задана маска флагов");
    return found->second;
}

// Overwrites an existing entry, whereas FromString keeps it.
void FlagsMask::SetMaskOf(unsigned long index, const States& states) { mask_[index] = states; }

std::wstring FlagsMask::ToString() const {
    std::wstring text = L"[[";
    bool first = true;
    // The map iterates by ascending index, so the text does not depend on the order of insertion.
    for (const auto& [index, states] : mask_) {
        if (!first) text.push_back(L',');
        first = false;
        if (CountStates(states) == 2) {
            // The negation is done on a signed long; negating the unsigned index would print a
            // huge positive number instead of -5.
            text += std::to_wstring(-static_cast<long>(static_cast<int32_t>(index)));
        } else {
            text += std::to_wstring(index);
        }
    }
    text += L"],[";
    first = true;
    for (const auto& entry : mask_) {
        if (!first) text.push_back(L',');
        first = false;
        text += StateName(entry.second);
    }
    text += splice_ == spDefault ? L"],true]" : L"],false]";
    return text;
}

// Text that Scan refuses changes nothing, but entries go in one by one, so a bad second pair
// leaves the first in the map and the splice as it was.
void FlagsMask::FromString(const std::wstring& text) {
    std::wstring indexes, states, tail;
    if (text.empty() || !Scan(text, indexes, states, tail))
        detail::ThrowInternalError(L"Ошибка чтения маски флагов из строки!");
    if (!indexes.empty() && !states.empty()) {
        const std::vector<std::wstring> index_items = Split(indexes);
        const std::vector<std::wstring> state_items = Split(states);
        // The shorter list decides: [[3,4],[false],false] adds index 3 only.
        for (size_t i = 0; i < index_items.size() && i < state_items.size(); ++i) {
            const long index = FlagNumber(index_items[i]);
            const bool complement = index < 0;
            const States entry = Named(state_items[i], complement);
            // emplace does not touch an existing key, so for the indexes 4,4 the first pair wins.
            mask_.emplace(static_cast<unsigned long>(complement ? -index : index), entry);
        }
    }
    // Only the word false clears the splice; a missing or unknown third part counts as spDefault.
    splice_ = tail.find(L"false") == std::wstring::npos ? spDefault : SpliceType(0);
}

void Stringify<FlagsMask, void>::ToString(const Allocator<wchar_t>& out, const FlagsMask& value) {
    const std::wstring text = value.ToString();
    detail::WriteText(out, text.data(), text.size());
}

void Stringify<FlagsMask, void>::ToString(const Allocator<char>& out, const FlagsMask& value) {
    const std::wstring wide = value.ToString();
    const std::string text(wide.begin(), wide.end());  // the form is ASCII only
    detail::WriteText(out, text.data(), text.size());
}

std::ostream& operator<<(std::ostream& out, const FlagsMask& value) {
    const std::wstring text = value.ToString();
    return out << EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
}

std::wistream& operator>>(std::wistream& in, FlagsMask& value) {
    // Extraction stops at a blank, so a form with inner blanks is cut there. At the end of input
    // the word stays empty and FromString throws.
    std::wstring word;
    in >> word;
    value.FromString(word);
    return in;
}

std::istream& operator>>(std::istream& in, FlagsMask& value) {
    std::string word;
    in >> word;
    // Decoding comes first, so a byte outside ASCII throws before value is touched.
    value.FromString(
        DecodeString<Encoding::ASCII>(word.data(), word.size(), ExceptionThrowPolicy()));
    return in;
}

}  // namespace ovra
