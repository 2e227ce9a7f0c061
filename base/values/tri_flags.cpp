/*
 * Packs three-state flags, two bits each, into one 64-bit word and converts them to and from
 * arrays, sign text, bracketed lists and binary form. SetFlag and FromArray store valid codes, but
 * FromBits and binary reading accept a word as it is, so the writers of text and arrays check for
 * the unused code. Sign text is parsed into a new value that then replaces the old one, while the
 * bracketed form clears the flags and fills them in place.
 */
#include "base/values/tri_flags.h"

#include <istream>
#include <ostream>

#include "base/serialization/binary_serialization.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra {

namespace {

// Two bits give four codes and the flags use three; the fourth can enter with a word taken whole,
// as in FromBits.
constexpr int kInvalidCode = 3;

// The index wraps, so the shift stays within the flags: index 1 gives shift 2, and index kCount
// gives shift 0, the same as index 0.
unsigned BitShiftOf(unsigned long index) {
    return static_cast<unsigned>(index % TriFlags::kCount) * 2;
}

// The default covers the invalid code too, so WriteValueText runs CheckCodes first; otherwise a
// bad flag would look like one that is not set.
template <class T>
T FlagChar(int code) {
    switch (code) {
        case TriFlags::False:
            return T('-');
        case TriFlags::True:
            return T('+');
        default:
            return T('?');
    }
}

void CheckCodes(const TriFlags& value) {
    for (unsigned long i = 0; i < TriFlags::kCount; ++i)
        if (((value.Bits() >> BitShiftOf(i)) & 3) == kInvalidCode)
            detail::ThrowInternalError(L"Недопустимое значение флага!");
}

template <class T>
void WriteValueText(const Allocator<T>& out, const TriFlags& value) {
    // Checking before space is requested means that a bad word throws with no output begun.
    CheckCodes(value);
    T* text = detail::WriteUninitialized(out, TriFlags::kCount);
    for (unsigned long i = 0; i < TriFlags::kCount; ++i)
        text[i] = FlagChar<T>(static_cast<int>((value.Bits() >> BitShiftOf(i)) & 3));
}

template <class View>
TriFlags ReadValueText(const View& text) {
    // Longer text is accepted, and characters past the first kCount are ignored.
    if (text.size() < TriFlags::kCount)
        detail::ThrowInternalError(
            L"Строка недостаточной длины для преобразования в массив флагов!");
    TriFlags result;
    for (unsigned long i = 0; i < TriFlags::kCount; ++i) {
        switch (text.data()[i]) {
            case '?':
                // The new value starts with its flags not set, so there is nothing to store.
                break;
            case '-':
                result.SetFlag(i, TriFlags::False);
                break;
            case '+':
                result.SetFlag(i, TriFlags::True);
                break;
            default:
                detail::ThrowInternalError(
                    L"Недопустимый формат символа для преобразования во флаг!");
        }
    }
    return result;
}

template <class View>
boost::logic::tribool ReadTriboolText(const View& text) {
    if (!text.empty()) {
        // The first character alone decides, so "true", "T" and "txt" all read as true. Empty text
        // falls through to the error below.
        switch (text.data()[0]) {
            case '0':
            case 'F':
            case 'f':
                return false;
            case '1':
            case 'T':
            case 't':
                return true;
            case 'N':
            case 'n':
                return boost::logic::indeterminate;
            default:
                break;
        }
    }
    detail::ThrowDeStringifyError(text, L"Tribool");
}

template <class T>
void WriteTriboolText(const Allocator<T>& out, const boost::logic::tribool& value) {
    // Character arrays let one template serve wide and byte output; they have no terminator, so
    // the lengths are passed explicitly.
    static constexpr T kNull[] = {'n', 'u', 'l', 'l'};
    static constexpr T kTrue[] = {'t', 'r', 'u', 'e'};
    static constexpr T kFalse[] = {'f', 'a', 'l', 's', 'e'};
    // This test must come first: in a condition an indeterminate value acts as false and would be
    // written as "false".
    if (boost::logic::indeterminate(value)) {
        detail::WriteText(out, kNull, 4);
    } else if (value) {
        detail::WriteText(out, kTrue, 4);
    } else {
        detail::WriteText(out, kFalse, 5);
    }
}

}  // namespace

TriFlags::TriFlags(const OptArray<bool>& flags) { FromArray(flags); }

void TriFlags::FromArray(const OptArray<bool>& flags) {
    // Indexes wrap, so a longer array would mix its extra entries into the first flags.
    if (flags.size() > kCount)
        detail::ThrowInternalError(L"Выход флага за пределы допустимых значений!");
    uint64_t bits = 0;
    for (unsigned long i = 0; i < flags.size(); ++i) {
        // An empty entry leaves its two bits zero, as do positions past the end of a shorter
        // array.
        if (flags[i]) bits |= uint64_t(*flags[i] ? True : False) << BitShiftOf(i);
    }
    bits_ = bits;
}

TriFlags::FlagValue TriFlags::ToFlagValue(const boost::logic::tribool& value) {
    if (boost::logic::indeterminate(value)) return NotSet;
    return value ? True : False;
}

void TriFlags::SetFlag(unsigned long index, FlagValue value) {
    // A cast can give the enum a value outside its names, and a larger one would spill into the
    // neighbouring flag.
    if (value < NotSet || value > True) detail::ThrowInternalError(L"Недопустимое значение флага!");
    const unsigned shift = BitShiftOf(index);
    // The old code is cleared before the new one is merged in; otherwise codes 1 and 2 would
    // combine into 3, the invalid one.
    bits_ = (bits_ & ~(uint64_t(3) << shift)) | (uint64_t(value) << shift);
}

void TriFlags::Set(unsigned long index, const boost::logic::tribool& value) {
    SetFlag(index, ToFlagValue(value));
}
void TriFlags::Set(unsigned long index, bool value) { SetFlag(index, value ? True : False); }
void TriFlags::Set(unsigned long index, boost::logic::indeterminate_keyword_t) {
    SetFlag(index, NotSet);
}
void TriFlags::Set(unsigned long index, std::nullptr_t) { SetFlag(index, NotSet); }

int TriFlags::Code(unsigned long index) const {
    return static_cast<int>((bits_ >> BitShiftOf(index)) & 3);
}

boost::logic::tribool TriFlags::operator[](unsigned long index) const {
    switch (Code(index)) {
        case True:
            return true;
        case False:
            return false;
        // An invalid code also reads as indeterminate here, without an error; callers that must
        // tell them apart use Code.
        default:
            return boost::logic::indeterminate;
    }
}

OptArray<bool> TriFlags::ToArray() const {
    CheckCodes(*this);
    OptArray<bool> flags(kCount);
    for (unsigned long i = 0; i < kCount; ++i) {
        const int code = Code(i);
        if (code != NotSet) flags[i] = code == True;
    }
    return flags;
}

// Counts down from the last flag and stops at the first one in use, so gaps lower down are not
// counted. With no flag set the result is kCount.
unsigned long TriFlags::TrailingNullsCount() const {
    unsigned long count = 0;
    while (count < kCount && Code(kCount - 1 - count) == NotSet) ++count;
    return count;
}

// This is also the shortest length that still holds the last flag in use, and 0 when there is
// none.
unsigned long TriFlags::FirstTrailingNullIndex() const { return kCount - TrailingNullsCount(); }

std::wstring TriFlags::ToString() const { return ToWString(*this); }

// The assignment follows a complete parse, so refused text leaves the flags as they were.
void TriFlags::FromString(const StringView& text) {
    *this = detail::WithDeStringifyErrors([&] { return DeStringify<TriFlags>::FromString(text); });
}

void TriFlags::FromString(const std::wstring& text) { FromString(StringView(text)); }

// Writes one item for each dictionary entry, in the dictionary's order; the key is the flag index
// and the entry's string is not used. Keys 0 and 1 holding true and not set give "[true,null]".
std::wstring TriFlags::ToString(const BiMap<int, std::wstring>& dictionary) const {
    std::wstring text = L"[";
    bool first = true;
    for (const auto& entry : dictionary) {
        if (!first) text += L',';
        first = false;
        // The raw code is tested because operator[] would turn an invalid one into indeterminate.
        const int code = Code(static_cast<unsigned long>(entry.first));
        if (code == kInvalidCode)
            detail::ThrowInternalError(L"Выход флага за пределы допустимых значений!");
        AppendTo(text, (*this)[static_cast<unsigned long>(entry.first)]);
    }
    text += L']';
    return text;
}

void TriFlags::FromString(const std::wstring& text, const BiMap<int, std::wstring>& dictionary) {
    // Clearing comes before any check, so after an error just the items read before the bad one
    // remain. Flags without a dictionary entry end as not set.
    bits_ = 0;
    // The length test comes first because front and back need a non-empty string.
    if (text.size() < 2 || text.front() != L'[' || text.back() != L']')
        detail::ThrowInternalErrorFormat(
            L"Строка [%1%] не может быть преобразована к набору флагов.", text);
    const StringView items = StringView(text).substr(1, text.size() - 2);
    if (items.empty()) return;
    auto entry = dictionary.begin();
    uint64_t from = 0;
    // Pairs items with entries in order. For "[true,false]" the first comma is at 4, so the item
    // is 4 characters long, and the next search starts at 5 and takes the rest.
    for (;;) {
        const uint64_t comma = items.find(L",", from);
        const StringView item =
            items.substr(from, comma == StringView::npos ? StringView::npos : comma - from);
        // More items than entries is an error; fewer is allowed, and the remaining flags stay not
        // set.
        if (entry == dictionary.end())
            detail::ThrowInternalErrorFormat(
                L"В строке [%1%] обнаружен выход строкового представления флагов за пределы "
                L"заданного формата",
                text);
        Set(static_cast<unsigned long>(entry->first),
            DeStringify<boost::logic::tribool>::FromString(item));
        ++entry;
        if (comma == StringView::npos) break;
        from = comma + 1;
    }
}

// Takes the word unchecked; an invalid code is reported later, when the value is converted to text
// or an array.
TriFlags TriFlags::FromBits(uint64_t bits) {
    TriFlags flags;
    flags.bits_ = bits;
    return flags;
}

void Stringify<TriFlags>::ToString(const Allocator<wchar_t>& out, const TriFlags& value) {
    WriteValueText(out, value);
}
void Stringify<TriFlags>::ToString(const Allocator<char>& out, const TriFlags& value) {
    WriteValueText(out, value);
}

TriFlags DeStringify<TriFlags>::FromString(const StringView& text) { return ReadValueText(text); }
TriFlags DeStringify<TriFlags>::FromString(const BinaryStringView& text) {
    return ReadValueText(text);
}

void Stringify<boost::logic::tribool>::ToString(const Allocator<wchar_t>& out,
                                                const boost::logic::tribool& value) {
    WriteTriboolText(out, value);
}
void Stringify<boost::logic::tribool>::ToString(const Allocator<char>& out,
                                                const boost::logic::tribool& value) {
    WriteTriboolText(out, value);
}

boost::logic::tribool DeStringify<boost::logic::tribool>::FromString(const StringView& text) {
    return ReadTriboolText(text);
}
boost::logic::tribool DeStringify<boost::logic::tribool>::FromString(const BinaryStringView& text) {
    return ReadTriboolText(text);
}

namespace bs {

AbstractOStream& BinarySerialization<TriFlags>::ImplSerialize(AbstractOStream& out,
                                                              const TriFlags& value, bool) {
    detail::WriteUInt64(out, value.Bits());
    return out;
}

AbstractIStream& BinarySerialization<TriFlags>::ImplDeserialize(AbstractIStream& in,
                                                                TriFlags& value, bool) {
    value = TriFlags::FromBits(detail::ReadUInt64(in));
    return in;
}

}  // namespace bs

std::ostream& operator<<(std::ostream& out, const TriFlags& value) {
    // Unformatted output ignores the stream's field width, so no padding is added.
    const std::string bytes = ToBinaryString(value);
    return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::istream& operator>>(std::istream& in, TriFlags& value) {
    std::string word;
    // If no word can be read, the stream is left failed and the value unchanged; a word that does
    // not parse raises an exception instead.
    if (in >> word) {
        const std::wstring text =
            DecodeString<Encoding::ASCII>(word.data(), word.size(), ExceptionThrowPolicy());
        value.FromString(text);
    }
    return in;
}

std::wistream& operator>>(std::wistream& in, TriFlags& value) {
    std::wstring word;
    if (in >> word) value.FromString(word);
    return in;
}

}  // namespace ovra
