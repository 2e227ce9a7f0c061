/*
 * Formats optional arrays to text and parses them back for wide and narrow streams. Output builds
 * the complete wide text first and then writes it, through Windows-1251 for narrow streams. Input
 * extracts one word, decodes it if it is narrow, and assigns the target after parsing has
 * succeeded. Four file-local templates do this work, and a macro wraps them in ordinary operators
 * for a fixed set of element types.
 */
#include "base/text/stream_operators.h"

#include <boost/uuid/uuid.hpp>

#include "base/text/destringify.h"
#include "base/text/encoding.h"

namespace ovra {

namespace detail {

void WriteWindows1251(std::ostream& os, const StringView& text) {
    // The whole text is encoded before the first byte is written, so an exception leaves the
    // stream untouched.
    const std::string bytes =
        EncodeString<Encoding::Windows1251>(text.data(), text.size(), ExceptionThrowPolicy());
    // write() takes the length explicitly and is unformatted output, so embedded NULs are kept and
    // the stream's width and fill do not apply.
    os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace detail

namespace {

template <class T>
std::wostream& WriteWide(std::wostream& os, const OptArray<T>& array) {
    const std::wstring text = ToWString(array);
    return os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

template <class T>
std::ostream& WriteNarrow(std::ostream& os, const OptArray<T>& array) {
    detail::WriteWindows1251(os, StringView(ToWString(array)));
    return os;
}

template <class T>
std::wistream& ReadWide(std::wistream& is, OptArray<T>& array) {
    std::wstring word;
    is >> word;
    // The parser returns a separate array, so the assignment is not reached when it throws. The
    // word itself has already been taken from the stream by then.
    array = detail::DeStringifyChecked<OptArray<T>>(StringView(word));
    return is;
}

template <class T>
std::istream& ReadNarrow(std::istream& is, OptArray<T>& array) {
    std::string word;
    is >> word;
    // Bytes that Windows-1251 does not define throw here, before any parsing, and so raise the
    // encoding error and not the parse error.
    const std::wstring text =
        DecodeString<Encoding::Windows1251>(word.data(), word.size(), ExceptionThrowPolicy());
    array = detail::DeStringifyChecked<OptArray<T>>(StringView(text));
    return is;
}

}  // namespace

// The header undefines its own macro of this name after use, which lets the same name produce
// definitions here.
#define OVRA_OPT_ARRAY_STREAM_OPERATORS(T)                                                   \
    std::wostream& operator<<(std::wostream& os, const OptArray<T>& a) {                     \
        return WriteWide(os, a);                                                             \
    }                                                                                        \
    std::wistream& operator>>(std::wistream& is, OptArray<T>& a) { return ReadWide(is, a); } \
    std::ostream& operator<<(std::ostream& os, const OptArray<T>& a) {                       \
        return WriteNarrow(os, a);                                                           \
    }                                                                                        \
    std::istream& operator>>(std::istream& is, OptArray<T>& a) { return ReadNarrow(is, a); }

// This list must match the declarations in the header: a type declared there but left out here
// compiles in its callers and then fails to link.
OVRA_OPT_ARRAY_STREAM_OPERATORS(std::wstring)
OVRA_OPT_ARRAY_STREAM_OPERATORS(long)
OVRA_OPT_ARRAY_STREAM_OPERATORS(int)
OVRA_OPT_ARRAY_STREAM_OPERATORS(short)
OVRA_OPT_ARRAY_STREAM_OPERATORS(boost::uuids::uuid)
OVRA_OPT_ARRAY_STREAM_OPERATORS(bool)
OVRA_OPT_ARRAY_STREAM_OPERATORS(double)
OVRA_OPT_ARRAY_STREAM_OPERATORS(float)

}  // namespace ovra
