// The JSON text of the dynamic values: the writers (wide text, or bytes in a code page) and
// the readers of ovra::AnyValue, ovra::HashTable and ovra::MixedArray.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/text/char_class.h"
#include "base/text/destringify.h"
#include "base/text/encoding.h"
#include "base/text/format.h"
#include "base/text/shortest_floating.h"
#include "base/text/stack_string.h"
#include "base/text/stringify.h"
#include "base/text/text_scanning.h"
#include "base/values/any_value.h"

namespace ovra {

namespace detail {

// Lets the readers fill a container's storage in place.
struct JsonAccess {
    static HashTable::Map& Storage(HashTable& table) { return table.Detach(); }
    static MixedArray::Queue& Storage(MixedArray& array) { return array.Detach(); }
};

}  // namespace detail

namespace {

using ErrorCallback = AnyValue::ErrorCallback;

// ---------------------------------------------------------------------------------------
// Writers. JsonWriter lays out the text; a sink turns each piece into output: WideSink
// into wide text, ByteSink into bytes of a code page.

// The floating-point text: the shortest digits that read back as the same number, laid out
// as "%.15g" lays them out (so a number that 15 digits carry is written as that format writes
// it), then ".0" for a whole number below 1e15 in magnitude, so that the text reads back as a
// floating-point value. JSON has no infinities and no NaN: they are written as null, so that
// the text stays readable.
template <class C>
uint64_t FormatDouble(double value, C* text) {
    if (!std::isfinite(value)) {
        for (uint64_t i = 0; i < 4; ++i) text[i] = static_cast<C>("null"[i]);
        return 4;
    }
    uint64_t n = detail::WriteShortestFloating(text, value, 15);
    double integral = 0;
    const double fraction = std::modf(value, &integral);
    if (fraction == 0.0 && std::fabs(integral) < 1e15) {
        text[n++] = C('.');
        text[n++] = C('0');
    }
    return n;
}

// The decimal text of `value` at `text`, at most 20 characters; returns its length.
template <class C>
uint64_t FormatInteger(long value, C* text) {
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return static_cast<uint64_t>(detail::WriteDecimalAt(text, magnitude, negative) - text);
}

// The characters that the JSON escaping of the text library rewrites.
bool NeedsJsonEscape(wchar_t c) { return static_cast<int32_t>(c) < 32 || c == L'"' || c == L'\\'; }

// The wide text being written, into the string that will hold it. Pieces gather in a small
// buffer, filled through a pointer so that each costs little more than copying its
// characters, which is appended to the string when it fills: the text reaches the string in
// large copies and is never zero-filled first (growing a string by resize zero-fills, and
// the text is then written over the zeros).
class WideText {
public:
    explicit WideText(std::wstring& out) : out_(out) {}
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;

    // Room for `n` more characters (at most kSize); Advance then keeps those written.
    wchar_t* Room(uint64_t n) {
        if (kSize - used_ < n) Flush();
        return buffer_ + used_;
    }
    void Advance(uint64_t n) { used_ += n; }
    void Put(wchar_t c) {
        *Room(1) = c;
        ++used_;
    }
    void Append(const wchar_t* text, uint64_t n) {
        if (n > kPieceRoom) {
            Flush();
            out_.append(text, n);
            return;
        }
        std::memcpy(Room(n), text, n * sizeof(wchar_t));
        used_ += n;
    }
    // Hands what the buffer holds to the string.
    void Flush() {
        out_.append(buffer_, used_);
        used_ = 0;
    }

    static constexpr uint64_t kSize = 2048;
    // The longest piece that goes through the buffer; longer ones go straight to the string.
    static constexpr uint64_t kPieceRoom = 256;

private:
    wchar_t buffer_[kSize];
    uint64_t used_ = 0;
    std::wstring& out_;
};

// The bytes being written, filled through a pointer, and always copied into their target at
// the end: they are kept in blocks, each twice the size of the one before, that are never
// moved or zero-filled, so that growing copies nothing.
class ByteText {
public:
    // Room for `n` more bytes at the end; Advance then keeps those written.
    char* Room(uint64_t n) {
        if (static_cast<uint64_t>(end_ - next_) < n) StartBlock(n);
        return next_;
    }
    void Advance(uint64_t n) { next_ += n; }
    void Put(char c) {
        *Room(1) = c;
        ++next_;
    }
    void Append(const char* text, uint64_t n) {
        if (n == 0) return;
        std::memcpy(Room(n), text, n);
        next_ += n;
    }
    uint64_t Size() const { return sealed_ + CurrentUsed(); }
    // Copies the bytes, Size() of them, to `out`.
    void CopyTo(char* out) const {
        for (const Block& block : blocks_) {
            const uint64_t n = &block == &blocks_.back() ? CurrentUsed() : block.used;
            if (n) std::memcpy(out, block.bytes.get(), n);
            out += n;
        }
    }

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        uint64_t size = 0;
        uint64_t used = 0;  // set when the next block is started
    };

    uint64_t CurrentUsed() const {
        return blocks_.empty() ? 0 : static_cast<uint64_t>(next_ - blocks_.back().bytes.get());
    }

    [[gnu::noinline]] void StartBlock(uint64_t n) {
        const uint64_t size =
            std::max<uint64_t>(n, blocks_.empty() ? 256 : 2 * blocks_.back().size);
        const uint64_t used = CurrentUsed();
        blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(size), size, 0});
        if (blocks_.size() > 1) {
            blocks_[blocks_.size() - 2].used = used;
            sealed_ += used;
        }
        next_ = blocks_.back().bytes.get();
        end_ = next_ + size;
    }

    std::vector<Block> blocks_;
    uint64_t sealed_ = 0;  // the bytes of the blocks before the last
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// Writes the text at out.start (the writer contract).
template <class C, class Text>
typename Allocator<C>::View WriteBuffered(const Allocator<C>& out, const Text& text) {
    const uint64_t n = text.Size();
    text.CopyTo(detail::WriteUninitialized(out, n));
    return typename Allocator<C>::View(out.Buffer() + out.start, n);
}

// Writes the escape of one such character at `out`, as the text library writes it, and
// returns its length (at most six characters). Quotes and backslashes, the usual ones, are
// written here; control characters take the text library's way.
template <class C>
uint64_t WriteJsonEscape(wchar_t c, C* out) {
    if (c == L'"' || c == L'\\') {
        out[0] = C('\\');
        out[1] = static_cast<C>(c);
        return 2;
    }
    StackString<16> escape;
    Stringify<detail::EscapedT<wchar_t>>::ToString(
        StlContainerAllocator<detail::BasicString<wchar_t>>(escape),
        detail::Escaped(StringView(&c, 1), detail::kEscapeJson));
    for (uint64_t i = 0; i < escape.size(); ++i) out[i] = static_cast<C>(escape.data()[i]);
    return escape.size();
}

class WideSink {
public:
    explicit WideSink(std::wstring& out) : text_(out) {}

    // null, true and false.
    void Token(const char* ascii) {
        wchar_t* const out = text_.Room(5);
        uint64_t n = 0;
        for (; ascii[n]; ++n) out[n] = static_cast<wchar_t>(ascii[n]);
        text_.Advance(n);
    }
    void Char(char c) { text_.Put(static_cast<wchar_t>(c)); }
    void Spaces(uint64_t n) {
        while (n > 0) {
            const uint64_t piece = std::min(n, WideText::kPieceRoom);
            std::fill_n(text_.Room(piece), piece, L' ');
            text_.Advance(piece);
            n -= piece;
        }
    }
    void Integer(long value) { text_.Advance(FormatInteger(value, text_.Room(32))); }
    void Double(double value) { text_.Advance(FormatDouble(value, text_.Room(40))); }
    // Runs of characters that need no escape are copied whole; a short text, most names and
    // values, is copied character by character straight into the buffer.
    void QuotedString(StringView text) {
        const wchar_t* data = text.data();
        const uint64_t n = text.size();
        if (n <= kShortText) return ShortQuotedString(data, n);
        text_.Put(L'"');
        uint64_t run = 0;
        for (uint64_t i = 0; i < n; ++i) {
            if (!NeedsJsonEscape(data[i])) continue;
            text_.Append(data + run, i - run);
            text_.Advance(WriteJsonEscape(data[i], text_.Room(6)));
            run = i + 1;
        }
        text_.Append(data + run, n - run);
        text_.Put(L'"');
    }

    // Hands the text written so far to the string.
    void Flush() { text_.Flush(); }

private:
    // With room for every character to become an escape of six.
    static constexpr uint64_t kShortText = (WideText::kSize - 2) / 6 / 2;

    void ShortQuotedString(const wchar_t* data, uint64_t n) {
        wchar_t* const start = text_.Room(6 * n + 2);
        wchar_t* out = start;
        *out++ = L'"';
        for (uint64_t i = 0; i < n; ++i) {
            if (NeedsJsonEscape(data[i])) {
                out += WriteJsonEscape(data[i], out);
            } else {
                *out++ = data[i];
            }
        }
        *out++ = L'"';
        text_.Advance(static_cast<uint64_t>(out - start));
    }

    WideText text_;
};

// Appends a \u escape of the character; a character above U+FFFF becomes the escapes of its
// surrogate pair, which the reader joins back.
template <class S>
void AppendUnicodeEscape(S& text, wchar_t c) {
    std::array<wchar_t, 8> digits;
    const int count = str_utils::EncodeChar(c, digits);
    for (int first = 0; first < count; first += 4) {
        text.append(L"\\u");
        text.append(digits.data() + first, 4);
    }
}

// Characters that the single-byte code pages are expected to carry: everything else is
// written as an escape once encoding the text as it is has failed.
bool KeptByEscapeRewrite(wchar_t c) {
    return c == 0 || ovra::detail::IsCommonCyrillicTextChar(static_cast<char32_t>(c));
}

template <class S>
void EscapeUnencodable(const S& escaped, Encoding::Type encoding, S& rewritten) {
    for (uint64_t i = 0; i < escaped.size(); ++i) {
        const wchar_t c = escaped[i];
        const bool kept =
            encoding == Encoding::ASCII ? static_cast<uint32_t>(c) < 128 : KeptByEscapeRewrite(c);
        if (kept) {
            rewritten.push_back(c);
        } else {
            AppendUnicodeEscape(rewritten, c);
        }
    }
}

// The UTF-8 form of a character that UTF-8 carries as it is, at `out`; the number of bytes,
// or 0 for any other character (a surrogate, a value beyond Unicode, U+FEFF, which the
// encoder drops).
uint64_t EncodeUtf8(wchar_t c, char* out) {
    const auto code = static_cast<uint32_t>(c);
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFEFF) return 0;
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    if (code > 0x10FFFF) return 0;
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

// detail::JsonTextWriter of the byte forms: ASCII pieces go out as single bytes, or as two
// bytes in UTF-16; texts are encoded in the code page.
class ByteSink {
public:
    explicit ByteSink(Encoding::Type encoding)
        : encoding_(encoding),
          utf16_(encoding == Encoding::UTF16LE || encoding == Encoding::UTF16BE) {}

    void Token(const char* ascii) {
        if (!utf16_) return bytes_.Append(ascii, std::strlen(ascii));
        while (*ascii) Char(*ascii++);
    }
    void Char(char c) {
        if (!utf16_) {
            bytes_.Put(c);
        } else if (encoding_ == Encoding::UTF16LE) {
            bytes_.Put(c);
            bytes_.Put('\0');
        } else {
            bytes_.Put('\0');
            bytes_.Put(c);
        }
    }
    void Spaces(uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) Char(' ');
    }
    // Numbers are made in place, unless each character takes two bytes.
    void Integer(long value) {
        if (!utf16_) return bytes_.Advance(FormatInteger(value, bytes_.Room(32)));
        char digits[32];
        Ascii(digits, FormatInteger(value, digits));
    }
    void Double(double value) {
        if (!utf16_) return bytes_.Advance(FormatDouble(value, bytes_.Room(40)));
        char digits[40];
        Ascii(digits, FormatDouble(value, digits));
    }
    void QuotedString(StringView text) {
        if (encoding_ == Encoding::UTF8 && Utf8QuotedString(text)) return;
        StackString<256> escaped;
        Stringify<detail::EscapedT<wchar_t>>::ToString(
            StlContainerAllocator<detail::BasicString<wchar_t>>(escaped),
            detail::Escaped(text, detail::kEscapeJson));
        Char('"');
        std::string encoded;
        try {
            Encode(escaped.data(), escaped.size(), encoded);
        } catch (const EncodeException&) {
            encoded.clear();
            StackString<256> rewritten;
            EscapeUnencodable(escaped, encoding_, rewritten);
            try {
                Encode(rewritten.data(), rewritten.size(), encoded);
            } catch (...) {
                bytes_.Append(encoded.data(), encoded.size());  // what the encoder wrote
                throw;
            }
        }
        bytes_.Append(encoded.data(), encoded.size());
        Char('"');
    }

    ByteText& Bytes() { return bytes_; }

private:
    // Escapes and encodes in one pass; false, with nothing written, for a text with a
    // character that UTF-8 does not carry as it is, which then takes the general way.
    bool Utf8QuotedString(StringView text) {
        // At most six bytes a character: the escape of a control character.
        char* const start = bytes_.Room(6 * text.size() + 2);
        char* out = start;
        *out++ = '"';
        for (const wchar_t c : text) {
            const auto code = static_cast<uint32_t>(c);
            if (code >= 0x20 && code < 0x80 && c != L'"' && c != L'\\') {
                *out++ = static_cast<char>(code);
                continue;
            }
            if (NeedsJsonEscape(c)) {
                out += WriteJsonEscape(c, out);
                continue;
            }
            const uint64_t n = EncodeUtf8(c, out);
            if (n == 0) return false;
            out += n;
        }
        *out++ = '"';
        bytes_.Advance(static_cast<uint64_t>(out - start));
        return true;
    }

    void Ascii(const char* text, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) Char(text[i]);
    }
    void Encode(const wchar_t* text, uint64_t n, std::string& encoded) {
        if (n == 0) return;
        EncodeString(StlContainerAllocator<std::string>(encoded), text, n, encoding_,
                     ExceptionThrowPolicy());
    }

    ByteText bytes_;
    Encoding::Type encoding_;
    bool utf16_;
};

[[noreturn]] void ThrowValueWithoutKind(int kind) {
    throw AnyValueWrongTypeException(
        Format(L"Тип значения AnyValue равен %1% - КРИТИЧЕСКАЯ ОШИБКА! Непредусмотренное значение "
               L"типа AnyValue!",
               kind));
}

template <class Sink>
class JsonWriter {
public:
    JsonWriter(Sink& sink, unsigned long indent) : sink_(sink), indent_(indent) {}

    void Value(const AnyValue& value, unsigned long level) {
        switch (value.GetType()) {
            case AnyValue::Null:
                return sink_.Token("null");
            case AnyValue::Bool:
                return sink_.Token(value.BoolRef() ? "true" : "false");
            case AnyValue::Int:
                return sink_.Integer(value.IntRef());
            case AnyValue::Float:
                return sink_.Double(value.FloatRef());
            case AnyValue::Text:
                return sink_.QuotedString(StringView(value.TextRef()));
            case AnyValue::Array:
                return Array(value.ArrayRefUnchecked(), level);
            case AnyValue::Object:
                return Object(value.ObjectRefUnchecked(), level);
        }
        ThrowValueWithoutKind(value.GetType());
    }

    void Object(const HashTable& table, unsigned long level) {
        Open('{');
        bool first = true;
        for (const auto& [name, value] : table) {
            Separator(first, level);
            sink_.QuotedString(StringView(name));
            sink_.Char(':');
            Value(value, level + 1);
        }
        Close('}', level);
    }

    void Array(const MixedArray& array, unsigned long level) {
        Open('[');
        bool first = true;
        for (const AnyValue& value : array) {
            Separator(first, level);
            Value(value, level + 1);
        }
        Close(']', level);
    }

private:
    void Open(char bracket) {
        sink_.Char(bracket);
        if (indent_) sink_.Char('\n');
    }
    // Before an element: the comma after the previous one, then the element's indentation.
    void Separator(bool& first, unsigned long level) {
        if (!first) {
            sink_.Char(',');
            if (indent_) sink_.Char('\n');
        }
        first = false;
        if (indent_) sink_.Spaces((level + 1) * indent_);
    }
    void Close(char bracket, unsigned long level) {
        if (indent_) {
            sink_.Char('\n');
            sink_.Spaces(level * indent_);
        }
        sink_.Char(bracket);
    }

    Sink& sink_;
    unsigned long indent_;
};

// The length of the compact text, found from the sizes of texts and containers alone: it is
// the most the text takes unless a text holds characters to escape. Reserving it lets the
// text be written once into its string; growing the string instead would copy the text
// again at every step, and wide text is four bytes a character.
uint64_t CompactLength(const AnyValue& value);

uint64_t CompactLength(const HashTable& table) {
    uint64_t length = 2 + table.Size();  // the braces, the commas, one more
    for (const auto& [name, value] : table) length += name.size() + 3 + CompactLength(value);
    return length;
}

uint64_t CompactLength(const MixedArray& array) {
    uint64_t length = 2 + array.Size();
    for (const AnyValue& value : array) length += CompactLength(value);
    return length;
}

uint64_t CompactLength(const AnyValue& value) {
    switch (value.GetType()) {
        case AnyValue::Int: {
            const long n = value.IntRef();
            return static_cast<uint64_t>(detail::DecimalLength(
                n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n), n < 0));
        }
        case AnyValue::Float:
            return detail::kShortestFloatingMax;
        case AnyValue::Text:
            return value.TextRef().size() + 2;
        case AnyValue::Array:
            return CompactLength(value.ArrayRefUnchecked());
        case AnyValue::Object:
            return CompactLength(value.ObjectRefUnchecked());
        default:
            return 5;  // null, true, false
    }
}

// Writes what `write(JsonWriter&)` produces at out.start (the writer contract); what was
// produced before a failure is kept there too. `length`: the room reserved for the text.
template <class Write>
StringView WriteWideJson(const Allocator<wchar_t>& out, unsigned long indent, uint64_t length,
                         Write&& write) {
    std::wstring text;
    text.reserve(length);
    WideSink sink(text);
    JsonWriter<WideSink> writer(sink, indent);
    try {
        write(writer);
    } catch (...) {
        sink.Flush();
        detail::WriteText(out, text.data(), text.size());
        throw;
    }
    sink.Flush();
    return detail::WriteText(out, text.data(), text.size());
}

template <class Write>
BinaryStringView WriteJsonBytes(const Allocator<char>& out, Encoding::Type encoding,
                                unsigned long indent, Write&& write) {
    ByteSink sink(encoding);
    JsonWriter<ByteSink> writer(sink, indent);
    try {
        write(writer);
    } catch (...) {
        WriteBuffered(out, sink.Bytes());
        throw;
    }
    return WriteBuffered(out, sink.Bytes());
}

template <class Write>
std::wstring WriteString(uint64_t length, Write&& write) {
    std::wstring text;
    text.reserve(length);
    WideSink sink(text);
    JsonWriter<WideSink> writer(sink, 0);
    write(writer);
    sink.Flush();
    return text;
}

// Each of the three types is written through its own entry of the layout.
void WriteJsonValue(JsonWriter<WideSink>& w, const AnyValue& v, unsigned long level) {
    w.Value(v, level);
}
void WriteJsonValue(JsonWriter<WideSink>& w, const HashTable& v, unsigned long level) {
    w.Object(v, level);
}
void WriteJsonValue(JsonWriter<WideSink>& w, const MixedArray& v, unsigned long level) {
    w.Array(v, level);
}
void WriteJsonValue(JsonWriter<ByteSink>& w, const AnyValue& v, unsigned long level) {
    w.Value(v, level);
}
void WriteJsonValue(JsonWriter<ByteSink>& w, const HashTable& v, unsigned long level) {
    w.Object(v, level);
}
void WriteJsonValue(JsonWriter<ByteSink>& w, const MixedArray& v, unsigned long level) {
    w.Array(v, level);
}

// ---------------------------------------------------------------------------------------
// Readers. Each reads at a position of the whole text and returns the index of the last
// character it read, or NPOS after calling the callback once. `depth` counts the arrays
// and objects that enclose what is being read.

constexpr unsigned long NPOS = AnyValue::NPOS;
constexpr unsigned long kNone = str_utils::npos;

constexpr wchar_t kValueFrame[] =
    L"Строка \"%1%\" в позиции %2% не соответствует JSON-формату:\n%3%";
constexpr wchar_t kObjectFrame[] =
    L"Строка \"%1%\" в позиции %2% не соответствует формату JSON-объекта:\n%3%";
constexpr wchar_t kArrayFrame[] =
    L"Строка \"%1%\" в позиции %2% не соответствует формату JSON-массива:\n%3%";

class JsonReader {
public:
    JsonReader(StringView text, const ErrorCallback& onError) : text_(text), onError_(onError) {}

    unsigned long Value(unsigned long pos, AnyValue& target, unsigned depth);
    unsigned long Object(unsigned long pos, HashTable::Map& entries, unsigned depth);
    // The container readers fill `entries` or `items`, which the caller discards on failure
    // and otherwise exchanges into its target (a new container is filled in place).
    unsigned long Array(unsigned long pos, MixedArray::Queue& items, unsigned depth);

private:
    unsigned long Report(const wchar_t* frame, unsigned long pos, const wchar_t* message) {
        onError_(Format(frame, text_, pos, message));
        return NPOS;
    }
    // Where the reader ran out of text: the last character (0 for an empty text).
    unsigned long Last() const { return text_.size() ? text_.size() - 1 : 0; }
    unsigned long Skip(unsigned long pos) const {
        // Most tokens follow the one before without a space between.
        if (pos < text_.size() && text_.data()[pos] > L' ' && text_.data()[pos] < 0x80) return pos;
        return str_utils::SkipWhiteSpaces(text_, pos);
    }
    // The ASCII word at `pos`, in any letter case.
    bool WordAt(unsigned long pos, const char* word) const;
    unsigned long Number(unsigned long pos, AnyValue& target);
    // The string whose opening quote is at `open`, unescaped into `out` (empty on entry);
    // the position of its closing quote, or kNone when the text ends first.
    unsigned long String(unsigned long open, std::wstring& out) const;
    // The same through the scanner and unescaper of the text library, for the strings whose
    // \u escapes are malformed: it decides which error they raise, and when.
    unsigned long StringInTwoSteps(unsigned long open, std::wstring& out) const;
    // The code of the well-formed \u escape (a surrogate pair's two) whose backslash is at
    // `at`, with the position of its last character in `last`; false for any other text.
    bool UnicodeEscape(unsigned long at, wchar_t& code, unsigned long& last) const;
    // Four hexadecimal digits at `at`, or -1.
    long HexCode(unsigned long at) const;

    // The elements of an array being read, by depth (a deque: the lists stay in place as
    // deeper ones are added).
    unsigned long Elements(unsigned long pos, MixedArray::Queue& items, unsigned depth);

    StringView text_;
    const ErrorCallback& onError_;
    std::deque<MixedArray::Queue> pending_;
};

bool JsonReader::WordAt(unsigned long pos, const char* word) const {
    const unsigned long n = std::char_traits<char>::length(word);
    return text_.size() - pos >= n && detail::EqualsAsciiIgnoringCase(text_.data() + pos, n, word);
}

// The characters that a simple backslash escape stands for; 0 for the other letters.
wchar_t SimpleEscape(wchar_t letter) {
    switch (letter) {
        case L'"':
            return L'"';
        case L'\\':
            return L'\\';
        case L'/':
            return L'/';
        case L'a':
            return L'\a';
        case L'b':
            return L'\b';
        case L'f':
            return L'\f';
        case L'n':
            return L'\n';
        case L'r':
            return L'\r';
        case L't':
            return L'\t';
        case L'v':
            return L'\v';
    }
    return 0;
}

long JsonReader::HexCode(unsigned long at) const {
    if (text_.size() - at < 4) return -1;
    long code = 0;
    for (unsigned long i = at; i < at + 4; ++i) {
        const int digit = detail::HexDigitValue(static_cast<char32_t>(text_.data()[i]));
        if (digit < 0) return -1;
        code = code * 16 + digit;
    }
    return code;
}

bool JsonReader::UnicodeEscape(unsigned long at, wchar_t& code, unsigned long& last) const {
    const long unit = HexCode(at + 2);
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    last = at + 5;
    if (unit < 0xD800 || unit > 0xDBFF) {
        code = static_cast<wchar_t>(unit);
        return true;
    }
    const wchar_t* data = text_.data();
    if (text_.size() - last < 3 || data[last + 1] != L'\\' || data[last + 2] != L'u') return false;
    const long low = HexCode(last + 3);
    if (low < 0xDC00 || low > 0xDFFF) return false;
    code = static_cast<wchar_t>(0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00));
    last += 6;
    return true;
}

// One pass: runs of plain characters are copied whole and escapes resolved as they come,
// as str_utils::UnescapeSequence resolves them.
unsigned long JsonReader::String(unsigned long open, std::wstring& out) const {
    const wchar_t* data = text_.data();
    const unsigned long size = text_.size();
    unsigned long run = open + 1;  // the first character not yet copied
    for (unsigned long i = open + 1; i < size; ++i) {
        const wchar_t c = data[i];
        if (c == L'"') {
            out.append(data + run, i - run);
            return i;
        }
        if (c != L'\\') continue;
        if (i + 1 == size) return kNone;  // the backslash hides the end: no closing quote
        if (const wchar_t plain = SimpleEscape(data[i + 1])) {
            out.append(data + run, i - run);
            out.push_back(plain);
            run = ++i + 1;
        } else if (data[i + 1] == L'u') {
            wchar_t code = 0;
            unsigned long last = 0;
            if (!UnicodeEscape(i, code, last)) return StringInTwoSteps(open, out);
            out.append(data + run, i - run);
            out.push_back(code);
            i = last;
            run = last + 1;
        } else {
            ++i;  // any other escape keeps its backslash and hides its character
        }
    }
    return kNone;
}

unsigned long JsonReader::StringInTwoSteps(unsigned long open, std::wstring& out) const {
    const unsigned long close = str_utils::FindClosingQuote(text_, open);
    if (close == kNone) return kNone;
    out = str_utils::UnescapeSequence(StringView(text_.data() + open + 1, close - open - 1));
    return close;
}

// Reads the run of number characters at `first` of `run` with std::from_chars: locale-free
// and correctly rounded. False when it cannot tell the value (a run too long for the
// buffer, a value out of range): the caller then reads it as before, which decides the
// value or the error. A run from_chars refuses is refused by that reading too.
template <class V>
bool FromChars(StringView run, V& value, bool& valid) {
    char digits[64];
    if (run.size() >= sizeof digits) return false;
    for (unsigned long i = 0; i < run.size(); ++i) digits[i] = static_cast<char>(run.data()[i]);
    const char* first = digits;
    const char* last = digits + run.size();
    // from_chars takes no plus sign; one sign is all a number may have.
    if (last - first > 1 && *first == '+' && first[1] != '-' && first[1] != '+') ++first;
    const std::from_chars_result result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) return false;
    valid = result.ec == std::errc() && result.ptr == last;
    return true;
}

unsigned long JsonReader::Number(unsigned long pos, AnyValue& target) {
    unsigned long end = str_utils::EndOfDecimalNumber(text_, pos + 1);
    if (end == kNone) end = text_.size();
    const StringView run(text_.data() + pos, end - pos);
    bool real = false;
    for (const wchar_t c : run) real = real || c == L'.' || c == L'e' || c == L'E';
    bool valid = false;
    if (real) {
        double value = 0;
        if (FromChars(run, value, valid)) {
            if (!valid) {
                return Report(kValueFrame, pos,
                              L"Не удалось разобрать значение вещественного литерала");
            }
            target = value;
            return end - 1;
        }
    } else {
        long value = 0;
        if (FromChars(run, value, valid)) {
            if (!valid) {
                return Report(kValueFrame, pos,
                              L"Не удалось разобрать значение целочисленного литерала");
            }
            target = value;
            return end - 1;
        }
    }
    if (real) {
        try {
            target = DeStringify<double>::FromString(run);
        } catch (const Exception&) {
            return Report(kValueFrame, pos,
                          L"Не удалось разобрать значение вещественного литерала");
        }
    } else {
        try {
            target = DeStringify<long>::FromString(run);
        } catch (const Exception&) {
            return Report(kValueFrame, pos,
                          L"Не удалось разобрать значение целочисленного литерала");
        }
    }
    return end - 1;
}

unsigned long JsonReader::Value(unsigned long pos, AnyValue& target, unsigned depth) {
    const unsigned long p = Skip(pos);
    if (p == kNone) return Report(kValueFrame, Last(), L"Передана пустая строка");
    switch (text_.data()[p]) {
        case L'"': {
            std::wstring text;
            const unsigned long close = String(p, text);
            if (close == kNone) {
                return Report(kValueFrame, p,
                              L"Для строкового значения не найдена закрывающая кавычка");
            }
            target = std::move(text);
            return close;
        }
        case L'f':
        case L'F':
            if (!WordAt(p, "false")) return Report(kValueFrame, p, L"Ожидался false-литерал");
            target = false;
            return p + 4;
        case L't':
        case L'T':
            if (!WordAt(p, "true")) return Report(kValueFrame, p, L"Ожидался true-литерал");
            target = true;
            return p + 3;
        case L'n':
        case L'N':
            if (!WordAt(p, "null")) return Report(kValueFrame, p, L"Ожидался null-литерал");
            target = nullptr;
            return p + 3;
        case L'[': {
            if (depth >= kMaxValueNestingDepth) break;
            MixedArray array;
            const unsigned long last = Array(p, detail::JsonAccess::Storage(array), depth + 1);
            if (last != NPOS) target = std::move(array);
            return last;
        }
        case L'{': {
            if (depth >= kMaxValueNestingDepth) break;
            HashTable table;
            const unsigned long last = Object(p, detail::JsonAccess::Storage(table), depth + 1);
            if (last != NPOS) target = std::move(table);
            return last;
        }
        default:
            if (!str_utils::IsDecimalNumber(text_.data()[p])) {
                return Report(kValueFrame, p, L"Ожидался числовой литерал");
            }
            return Number(p, target);
    }
    const std::wstring message =
        Format(L"Превышена допустимая глубина вложенности массивов и объектов: %1%",
               kMaxValueNestingDepth);
    return Report(kValueFrame, p, message.c_str());
}

unsigned long JsonReader::Object(unsigned long pos, HashTable::Map& entries, unsigned depth) {
    static constexpr wchar_t kOpeningQuote[] =
        L"Ошибка функции разбора строки, ожидалась открывающая кавычка ключа ассоциативного "
        L"массива";
    unsigned long p = Skip(pos);
    if (p == kNone || text_.data()[p] != L'{') {
        return Report(kObjectFrame, p == kNone ? Last() : p, L"Нет открывающей скобки {");
    }
    bool first = true;
    for (;;) {
        unsigned long q = Skip(p + 1);
        if (q == kNone) return Report(kObjectFrame, Last(), L"Не найдена закрывающая скобка '}'");
        if (text_.data()[q] == L'}') {
            p = q;
            break;
        }
        if (!first) {
            if (text_.data()[q] != L',') {
                return Report(kObjectFrame, q,
                              L"Ожидается разделитель между элементами в виде запятой ','");
            }
            q = Skip(q + 1);
            if (q == kNone) return Report(kObjectFrame, Last(), kOpeningQuote);
        }
        if (text_.data()[q] != L'"') return Report(kObjectFrame, q, kOpeningQuote);
        std::wstring name;
        const unsigned long close = String(q, name);
        if (close == kNone) {
            return Report(kObjectFrame, q,
                          L"Ошибка функции разбора строки, ожидалась закрывающая кавычка ключа "
                          L"ассоциативного массива");
        }
        const unsigned long colon = Skip(close + 1);
        if (colon == kNone || text_.data()[colon] != L':') {
            return Report(kObjectFrame, colon == kNone ? Last() : colon,
                          L"Ожидается разделитель между ключом и значением ':'");
        }
        // Written text comes in order: the end is where the name goes. The value is read
        // into its entry (the caller drops the entries of a failed read); a repeated name
        // keeps its first value.
        const std::size_t count = entries.size();
        const auto entry = entries.try_emplace(entries.end(), std::move(name));
        if (entries.size() != count) {
            p = Value(colon + 1, entry->second, depth);
        } else {
            AnyValue repeated;
            p = Value(colon + 1, repeated, depth);
        }
        if (p == NPOS) return NPOS;
        first = false;
    }
    return p;
}

// The elements gather in a list kept for the depth, whose room serves the arrays after it,
// then move into storage of their exact count.
unsigned long JsonReader::Array(unsigned long pos, MixedArray::Queue& items, unsigned depth) {
    if (pending_.size() <= depth) pending_.resize(depth + 1);
    MixedArray::Queue& pending = pending_[depth];
    pending.clear();
    const unsigned long last = Elements(pos, pending, depth);
    if (last != NPOS) {
        items.assign(std::make_move_iterator(pending.begin()),
                     std::make_move_iterator(pending.end()));
    }
    pending.clear();
    return last;
}

unsigned long JsonReader::Elements(unsigned long pos, MixedArray::Queue& items, unsigned depth) {
    unsigned long p = Skip(pos);
    if (p == kNone || text_.data()[p] != L'[') {
        return Report(kArrayFrame, p == kNone ? Last() : p, L"Отсутствует открывающий символ '['");
    }
    bool first = true;
    for (;;) {
        unsigned long q = Skip(p + 1);
        if (q == kNone) {
            return Report(kArrayFrame, Last(),
                          L"Не удалось прочитать следующее значение массива из строки. Отсутствует "
                          L"закрывающий символ ']'");
        }
        if (text_.data()[q] == L']') {
            p = q;
            break;
        }
        if (!first) {
            if (text_.data()[q] != L',') {
                return Report(kArrayFrame, q,
                              L"Не удалось прочитать разделитель между значениями массива из "
                              L"строки. Отсутствует символ ','");
            }
            q = q + 1;
        }
        items.emplace_back();
        p = Value(q, items.back(), depth);
        if (p == NPOS) return NPOS;
        first = false;
    }
    return p;
}

// Installs the type's thrower when the caller gave no callback.
template <class BadString>
ErrorCallback OrThrower(ErrorCallback onError) {
    if (onError) return onError;
    return [](const std::wstring& message) { throw BadString(message); };
}

unsigned long Read(AnyValue& target, StringView text, unsigned long pos, ErrorCallback onError) {
    onError = OrThrower<AnyValueBadStringException>(std::move(onError));
    return JsonReader(text, onError).Value(pos, target, 0);
}

unsigned long Read(HashTable& target, StringView text, unsigned long pos, ErrorCallback onError) {
    onError = OrThrower<HashTableBadStringException>(std::move(onError));
    HashTable::Map entries;
    const unsigned long last = JsonReader(text, onError).Object(pos, entries, 1);
    if (last != NPOS) detail::JsonAccess::Storage(target).swap(entries);
    return last;
}

unsigned long Read(MixedArray& target, StringView text, unsigned long pos, ErrorCallback onError) {
    onError = OrThrower<MixedArrayBadStringException>(std::move(onError));
    MixedArray::Queue items;
    const unsigned long last = JsonReader(text, onError).Array(pos, items, 1);
    if (last != NPOS) detail::JsonAccess::Storage(target).swap(items);
    return last;
}

template <class T>
unsigned long ReadBytes(T& target, BinaryStringView bytes, Encoding::Type encoding,
                        ErrorCallback onError) {
    StackString<512> text;
    // No code page has more characters than bytes: the text is decoded without growing.
    text.reserve(bytes.size());
    {
        detail::ContainerAppendScope<detail::BasicString<wchar_t>> scope(text);
        scope.Append([&](const Allocator<wchar_t>& out) {
            DecodeString(out, bytes.data(), bytes.size(), encoding, ExceptionThrowPolicy());
        });
    }
    return Read(target, StringView(text.data(), text.size()), 0, std::move(onError));
}

// ---------------------------------------------------------------------------------------
// Streams.

template <class T>
std::ostream& WriteUtf8(std::ostream& stream, const T& value) {
    const std::wstring text = value.ToString();
    const std::string bytes =
        EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
    return stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <class T>
std::istream& ReadUtf8Word(std::istream& stream, T& value) {
    std::string word;
    if (stream >> word) {
        const std::wstring text =
            DecodeString<Encoding::UTF8>(word.data(), word.size(), ExceptionThrowPolicy());
        value.FromString(StringView(text));
    }
    return stream;
}

template <class T>
std::wistream& ReadWideWord(std::wistream& stream, T& value) {
    std::wstring word;
    if (stream >> word) value.FromString(StringView(word));
    return stream;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The members, the same for the three types.

#define OVRA_JSON_TEXT_MEMBERS(T)                                                                  \
    std::wstring T::ToString() const {                                                             \
        return WriteString(CompactLength(*this), [&](auto& w) { WriteJsonValue(w, *this, 0); });   \
    }                                                                                              \
    StringView T::ToString(const Allocator<wchar_t>& out) const {                                  \
        return WriteWideJson(out, 0, CompactLength(*this),                                         \
                             [&](auto& w) { WriteJsonValue(w, *this, 0); });                       \
    }                                                                                              \
    void T::ToStringWithIndent(const Allocator<wchar_t>& out, unsigned long indent,                \
                               unsigned long level) const {                                        \
        WriteWideJson(out, indent, CompactLength(*this),                                           \
                      [&](auto& w) { WriteJsonValue(w, *this, level); });                          \
    }                                                                                              \
    StringView T::ToHumanReadableString(const Allocator<wchar_t>& out, unsigned long indent)       \
        const {                                                                                    \
        return WriteWideJson(out, indent, CompactLength(*this),                                    \
                             [&](auto& w) { WriteJsonValue(w, *this, 0); });                       \
    }                                                                                              \
    BinaryStringView T::ToString(const Allocator<char>& out, Encoding::Type encoding) const {      \
        return WriteJsonBytes(out, encoding, 0, [&](auto& w) { WriteJsonValue(w, *this, 0); });    \
    }                                                                                              \
    void T::ToStringWithIndent(const Allocator<char>& out, Encoding::Type encoding,                \
                               unsigned long indent, unsigned long level) const {                  \
        WriteJsonBytes(out, encoding, indent, [&](auto& w) { WriteJsonValue(w, *this, level); });  \
    }                                                                                              \
    BinaryStringView T::ToHumanReadableString(const Allocator<char>& out, Encoding::Type encoding, \
                                              unsigned long indent) const {                        \
        return WriteJsonBytes(out, encoding, indent,                                               \
                              [&](auto& w) { WriteJsonValue(w, *this, 0); });                      \
    }                                                                                              \
    unsigned long T::ReadFrom(const StringView& text, unsigned long pos, ErrorCallback onError) {  \
        return Read(*this, text, pos, std::move(onError));                                         \
    }                                                                                              \
    unsigned long T::ReadFrom(const std::wstring& text, unsigned long pos,                         \
                              ErrorCallback onError) {                                             \
        return Read(*this, StringView(text), pos, std::move(onError));                             \
    }                                                                                              \
    unsigned long T::FromString(const StringView& text, ErrorCallback onError) {                   \
        return Read(*this, text, 0, std::move(onError));                                           \
    }                                                                                              \
    unsigned long T::FromString(const std::wstring& text, ErrorCallback onError) {                 \
        return Read(*this, StringView(text), 0, std::move(onError));                               \
    }                                                                                              \
    unsigned long T::FromString(const BinaryStringView& bytes, Encoding::Type encoding,            \
                                ErrorCallback onError) {                                           \
        return ReadBytes(*this, bytes, encoding, std::move(onError));                              \
    }                                                                                              \
    unsigned long T::FromString(const std::string& bytes, Encoding::Type encoding,                 \
                                ErrorCallback onError) {                                           \
        return ReadBytes(*this, BinaryStringView(bytes), encoding, std::move(onError));            \
    }                                                                                              \
    void Stringify<T, void>::ToString(const Allocator<wchar_t>& out, const T& value) {             \
        value.ToString(out);                                                                       \
    }                                                                                              \
    T DeStringify<T, void>::FromString(const StringView& text) {                                   \
        T value;                                                                                   \
        value.ReadFrom(text, 0);                                                                   \
        return value;                                                                              \
    }                                                                                              \
    std::ostream& operator<<(std::ostream& stream, const T& value) {                               \
        return WriteUtf8(stream, value);                                                           \
    }                                                                                              \
    std::istream& operator>>(std::istream& stream, T& value) { return ReadUtf8Word(stream, value); }

OVRA_JSON_TEXT_MEMBERS(AnyValue)
OVRA_JSON_TEXT_MEMBERS(HashTable)
OVRA_JSON_TEXT_MEMBERS(MixedArray)

#undef OVRA_JSON_TEXT_MEMBERS

std::wostream& operator<<(std::wostream& stream, const AnyValue& value) {
    return stream << value.ToString();
}

std::wistream& operator>>(std::wistream& stream, AnyValue& value) {
    return ReadWideWord(stream, value);
}

std::wostream& operator<<(std::wostream& stream, const HashTable& value) {
    return stream << value.ToString();
}

std::wistream& operator>>(std::wistream& stream, HashTable& value) {
    return ReadWideWord(stream, value);
}

}  // namespace ovra
