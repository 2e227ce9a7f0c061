/*
 * Turns a sequence of calls for values, names and containers into JSON text as they arrive,
 * without keeping a tree. Each value method puts a comma first when separator_ is set and sets it
 * again afterwards; opening a container or writing a name clears it. Characters go through Write,
 * which gathers them in buffer_ while depth_ is above zero and otherwise hands them straight to
 * Emit, and Emit picks the Output specialization for the target. Begin and End calls must be
 * paired, because the return of depth_ to zero is what flushes the buffer.
 */
#include "rpc/json_object_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <istream>
#include <stdexcept>
#include <vector>

#include "base/text/char_class.h"
#include "base/text/shortest_floating.h"
#include "base/text/text_scanning.h"
#include "base/values/base64.h"
#include "base/values/rpc_file.h"
#include "base/values/uuid.h"

namespace ovra::rpc {

namespace {

// Characters written unescaped: printable ASCII but the quote and the backslash, the basic
// Cyrillic letters and the punctuation of Russian text; all exist in Windows-1251.
bool PassesThrough(wchar_t c) {
    return c != L'"' && c != L'\\' &&
           ovra::detail::IsCommonCyrillicTextChar(static_cast<char32_t>(c));
}

const wchar_t* ShortEscape(wchar_t c) {
    switch (c) {
        case L'\b':
            return L"\\b";
        case L'\t':
            return L"\\t";
        case L'\n':
            return L"\\n";
        case L'\f':
            return L"\\f";
        case L'\r':
            return L"\\r";
        case L'"':
            return L"\\\"";
        case L'\\':
            return L"\\\\";
        default:
            return nullptr;
    }
}

// Decimal digits of the magnitude, written backwards from `end`; returns the first digit.
wchar_t* FormatDigits(unsigned long magnitude, wchar_t* end) {
    // The loop runs at least once, so zero gives "0" rather than an empty text.
    do {
        *--end = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return end;
}

const std::string& StreamErrorText() {
    static const std::string text = "Ошибка при записи потока";
    return text;
}

// Declared without a body, so a target type that has no specialization below fails to compile
// instead of picking up some default behaviour.
template <class Target>
struct Output;

template <>
struct Output<StreamWithEncoding> {
    static void Emit(StreamWithEncoding& target, const wchar_t* text, uint64_t count) {
        target.Write(text, count);
    }
};

template <>
struct Output<std::wostream> {
    static void Emit(std::wostream& target, const wchar_t* text, uint64_t count) {
        target.write(text, static_cast<std::streamsize>(count));
    }
};

template <>
struct Output<const Allocator<wchar_t>> {
    static void Emit(const Allocator<wchar_t>& target, const wchar_t* text, uint64_t count) {
        ovra::detail::AppendText(target, text, count);
    }
};

}  // namespace

void StreamWithEncoding::Write(const wchar_t* text, uint64_t count) {
    // A count of UINT64_MAX marks zero-terminated text whose length has to be measured.
    if (count == UINT64_MAX) count = std::wcslen(text);
    // The whole piece is converted in memory first. When a character cannot be encoded, the
    // exception leaves before stream.write, so no part of this piece reaches the stream.
    std::string bytes;
    EncodeString(StlContainerAllocator<std::string>(bytes), text, count, encoding,
                 ExceptionThrowPolicy{});
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <class Target>
BasicJsonObjectWriter<Target>::~BasicJsonObjectWriter() {
    try {
        // Needed when containers were left open, since depth_ then never came back to zero. The
        // target is still used here, so it has to outlive the writer.
        FlushBuffer();
    } catch (...) {
        // A destructor must not throw; the caller sees the text that did reach the target.
    }
}

template <class Target>
void BasicJsonObjectWriter<Target>::Emit(const wchar_t* text, uint64_t count) {
    Output<Target>::Emit(target_, text, count);
}

// At depth zero the buffer is already empty, because leaving the last level flushed it, so direct
// output cannot overtake buffered text. Inside containers, long text is cut to fit: with 2000
// characters buffered and 100 arriving, 48 fill the buffer, 2048 are emitted, and the remaining 52
// start the next round.
template <class Target>
void BasicJsonObjectWriter<Target>::Write(const wchar_t* text, uint64_t count) {
    if (depth_ == 0) {
        Emit(text, count);
        return;
    }
    while (count > 0) {
        const uint64_t piece = std::min(count, kBufferSize - buffered_);
        std::memcpy(buffer_ + buffered_, text, piece * sizeof(wchar_t));
        buffered_ += piece;
        text += piece;
        count -= piece;
        if (buffered_ == kBufferSize) {
            // Reset before Emit, so that if Emit throws, the same characters are not sent a second
            // time by a later flush or the destructor.
            buffered_ = 0;
            Emit(buffer_, kBufferSize);
        }
    }
}

// Unescaped characters are collected as a run and written in one call when an escape interrupts
// them. For a"b, the quote causes "a" to be written, then the two-character escape, and the final
// line writes "b".
template <class Target>
void BasicJsonObjectWriter<Target>::WriteWithEscaping(const wchar_t* text, uint64_t count) {
    // The signed test stops on zero and also on counts with the top bit set, such as UINT64_MAX.
    // It comes before any pointer arithmetic, so the data pointer of an empty view is not touched.
    if (static_cast<int64_t>(count) <= 0) return;
    const wchar_t* run = text;
    const wchar_t* end = text + count;
    for (const wchar_t* p = text; p != end; ++p) {
        if (PassesThrough(*p)) continue;
        if (p != run) Write(run, static_cast<uint64_t>(p - run));
        run = p + 1;
        if (const wchar_t* escape = ShortEscape(*p)) {
            Write(escape, 2);
            continue;
        }
        std::array<wchar_t, 8> digits;
        const int n = str_utils::EncodeChar(*p, digits);
        for (int half = 0; half < n; half += 4) {
            const wchar_t escaped[6] = {
                L'\\', L'u', digits[half], digits[half + 1], digits[half + 2], digits[half + 3]};
            Write(escaped, 6);
        }
    }
    if (run != end) Write(run, static_cast<uint64_t>(end - run));
}

// Hands the gathered characters to the target and may be called with containers still open, as
// depth_ and separator_ stay untouched. It does not flush the underlying stream itself.
template <class Target>
void BasicJsonObjectWriter<Target>::FlushBuffer() {
    if (buffered_ == 0) return;
    const uint64_t count = buffered_;
    buffered_ = 0;
    Emit(buffer_, count);
}

// Only text still in the buffer is dropped; what was emitted earlier, when the buffer filled up,
// stays in the target. Clearing separator_ lets the next value start without a comma.
template <class Target>
void BasicJsonObjectWriter<Target>::DiscardBuffer() {
    buffered_ = 0;
    depth_ = 0;
    separator_ = false;
}

template <class Target>
void BasicJsonObjectWriter<Target>::DecreaseOperationStackDepth() {
    // An extra call at the top level is ignored. A negative depth would make Write treat the text
    // as nested and hold it back.
    if (depth_ == 0) return;
    if (--depth_ == 0) FlushBuffer();
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteSeparator() {
    if (separator_) Write(L",", 1);
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteQuoted(const StringView& text) {
    Write(L"\"", 1);
    WriteWithEscaping(text.data(), text.size());
    Write(L"\"", 1);
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteElem(long value) {
    // The widest case fits: 20 characters for the digits and sign of a 64-bit long, plus the
    // comma.
    wchar_t text[24];
    wchar_t* end = text + 24;
    // Negating in unsigned arithmetic also works for the smallest long, whose magnitude does not
    // fit in a long.
    const unsigned long magnitude =
        value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    wchar_t* begin = FormatDigits(magnitude, end);
    // Sign and comma are put in front of the digits in the same array, so the element goes out in
    // one Write: -5 after another value becomes ",-5".
    if (value < 0) *--begin = L'-';
    if (separator_) *--begin = L',';
    Write(begin, static_cast<uint64_t>(end - begin));
    separator_ = true;
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteElem(unsigned long value) {
    wchar_t text[24];
    wchar_t* end = text + 24;
    wchar_t* begin = FormatDigits(value, end);
    if (separator_) *--begin = L',';
    Write(begin, static_cast<uint64_t>(end - begin));
    separator_ = true;
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteElem(const StringView& value) {
    WriteSeparator();
    WriteQuoted(value);
    separator_ = true;
}

// The text must already be a complete JSON value, because it is neither quoted nor escaped. Unlike
// a bare Write, it takes part in the comma handling.
template <class Target>
void BasicJsonObjectWriter<Target>::WriteElemAsIs(const StringView& value) {
    WriteSeparator();
    Write(value.data(), value.size());
    separator_ = true;
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteElem(bool value) {
    WriteSeparator();
    if (value) {
        Write(L"true", 4);
    } else {
        Write(L"false", 5);
    }
    separator_ = true;
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteNumber(double value, unsigned int digits, bool is_float) {
    WriteSeparator();
    if (!std::isfinite(value)) {
        // JSON has no infinities and no NaN; no reader would take the document back.
        Write(L"null", 4);
    } else if (digits == kDefaultDigits) {
        WriteShortestNumber(value, is_float);
    } else {
        WriteFixedNumber(value, digits);
    }
    separator_ = true;
}

// The digits that read back as the same number of the written type, where "%.7g" and "%.15g"
// would change some (16777217 as a float, 0.30000000000000004 as a double). Whole numbers are
// written as integers below protocol 6, where a peer may read them as integers: negative zero
// too, as "-0", which an integer read takes as 0 and a double read as -0.0.
template <class Target>
void BasicJsonObjectWriter<Target>::WriteShortestNumber(double value, bool is_float) {
    // The two extra characters hold the ".0" added below.
    wchar_t text[ovra::detail::kShortestFloatingMax + 2];
    uint64_t n = is_float ? ovra::detail::WriteShortestFloating(text, static_cast<float>(value), 7)
                          : ovra::detail::WriteShortestFloating(text, value, 15);
    // From protocol 6, 3.0 is written as "3.0"; under protocol 5 it stays "3". The upper limits
    // keep the suffix away from values laid out with an exponent, where "1e+07.0" would not be a
    // number.
    if (protocol_ >= 6 && std::trunc(value) == value &&
        std::fabs(value) < (is_float ? 1e7 : 1e15)) {
        text[n++] = L'.';
        text[n++] = L'0';
    }
    Write(text, n);
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteFixedNumber(double value, unsigned int digits) {
    // Keeps the decimal separator a full stop whatever locale the program has set. It must stay in
    // scope for the second swprintf too.
    LocaleChanger classic("C");
    const int precision = static_cast<int>(std::min(digits, 100000u));
    wchar_t text[50];
    // Unlike snprintf, swprintf reports a short buffer with a negative result and not with the
    // needed length. For example, 1e60 with 2 digits takes 64 characters and does not fit in 50.
    int length = std::swprintf(text, 50, L"%.*f", precision, value);
    if (length >= 0) {
        Write(text, static_cast<uint64_t>(length));
        return;
    }
    // Only many digits or a huge value overflow the usual buffer.
    std::vector<wchar_t> large(static_cast<std::size_t>(precision) + 400);
    length = std::swprintf(large.data(), large.size(), L"%.*f", precision, value);
    Write(large.data(), length >= 0 ? static_cast<uint64_t>(length) : std::wcslen(large.data()));
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteElem(float value, unsigned int digits) {
    WriteNumber(static_cast<double>(value), digits, true);
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteElem(double value, unsigned int digits) {
    WriteNumber(value, digits, false);
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteElem(const Decimal& value) {
    WriteElemAsIs(StringView(value.ToString()));
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteElem(const RpcFile& value) {
    BeginWriteObject();
    const auto member = [this](const wchar_t* name, const std::wstring& text) {
        BeginWriteObjectElem(name);
        WriteElem(StringView(text));
        EndWriteObjectElem(name);
    };
    // Empty members are left out, and so are the two header values when they equal the defaults
    // compared below, so a reader has to assume those defaults when a member is absent.
    if (!value.Name().empty()) member(L"ИмяФайла", value.Name());
    if (!value.Id().empty()) member(L"Ид", value.Id());
    if (!value.ContentType().empty() && value.ContentType() != L"application/octet-stream")
        member(L"ContentType", value.ContentType());
    if (!value.ContentDisposition().empty() && value.ContentDisposition() != L"attachment")
        member(L"ContentDisposition", value.ContentDisposition());
    // This member is written even without a stream, as an empty string.
    BeginWriteObjectElem(L"Данные");
    if (value.Stream()) {
        WriteElem(static_cast<const std::istream&>(*value.Stream()));
    } else {
        WriteElem(StringView());
    }
    EndWriteObjectElem(L"Данные");
    EndWriteObject();
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteNullElem() {
    WriteSeparator();
    Write(L"null", 4);
    separator_ = true;
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteElem(const std::istream& value) {
    // The interface passes the stream as const; reading it is the point of the call.
    std::istream& stream = const_cast<std::istream&>(value);
    // A stream that was read before may still carry end-of-file or failure flags. A leftover
    // failure flag would make seekg fail and the loop below would not run.
    stream.clear();
    stream.seekg(0, std::ios::beg);
    WriteSeparator();
    Write(L"\"", 1);
    // A multiple of three, so full chunks encode without padding in the middle of the string: 3072
    // bytes give exactly the 4096 characters that text holds.
    constexpr std::size_t kChunk = 3 * 1024;
    char bytes[kChunk];
    wchar_t text[4 * 1024];
    while (stream.good()) {
        stream.read(bytes, kChunk);
        // The last read usually comes up short and sets the failure flag as well as end-of-file,
        // so the byte count decides whether there is data to encode.
        const auto count = static_cast<unsigned long>(stream.gcount());
        if (count == 0) break;
        Write(text, BinToBase64(text, bytes, count, false));
    }
    // Leaving the loop without end-of-file means that seeking or reading failed. The opening quote
    // and the earlier chunks have already gone through Write by then.
    if (!stream.eof()) throw std::runtime_error(StreamErrorText());
    Write(L"\"", 1);
    separator_ = true;
}

template <class Target>
void BasicJsonObjectWriter<Target>::BeginWriteObject() {
    // Raised before the brace is written, so that even the outermost brace goes into the buffer.
    ++depth_;
    if (separator_) {
        Write(L",{", 2);
    } else {
        Write(L"{", 1);
    }
    separator_ = false;
}

template <class Target>
void BasicJsonObjectWriter<Target>::EndWriteObject() {
    // The brace has to be written before the depth drops, so that the flush at depth zero includes
    // it.
    Write(L"}", 1);
    DecreaseOperationStackDepth();
    separator_ = true;
}

template <class Target>
void BasicJsonObjectWriter<Target>::BeginWriteObjectElem(const StringView& name) {
    // An open member counts as a level of its own: for {"a":1} the depth goes 1, 2, 1, 0, and the
    // flush comes with the closing brace.
    ++depth_;
    WriteSeparator();
    Write(L"\"", 1);
    WriteWithEscaping(name.data(), name.size());
    Write(L"\":", 2);
    separator_ = false;
}

template <class Target>
void BasicJsonObjectWriter<Target>::EndWriteObjectElem(const StringView&) {
    DecreaseOperationStackDepth();
    separator_ = true;
}

template <class Target>
void BasicJsonObjectWriter<Target>::BeginWriteArray() {
    ++depth_;
    if (separator_) {
        Write(L",[", 2);
    } else {
        Write(L"[", 1);
    }
    separator_ = false;
}

template <class Target>
void BasicJsonObjectWriter<Target>::EndWriteArray() {
    Write(L"]", 1);
    DecreaseOperationStackDepth();
    separator_ = true;
}

template <class Target>
ICustomWriterBase* BasicJsonObjectWriter<Target>::DoTryGetCustomWriter(const TypeIndex& type) {
    // The cast selects which of the two custom-writer bases the returned pointer refers to. Other
    // types get null.
    if (type == TypeIndex(typeid(boost::uuids::uuid)))
        return static_cast<ICustomWriter<boost::uuids::uuid>*>(this);
    if (type == TypeIndex(typeid(DateTime))) return static_cast<ICustomWriter<DateTime>*>(this);
    return nullptr;
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteObject(const boost::uuids::uuid& value) {
    // Exactly the length of the hyphenated form, with no room for a terminator; the returned view
    // carries the length.
    wchar_t text[36];
    WriteSeparator();
    WriteQuoted(UUIDToStringWithHyphen(value, text));
    separator_ = true;
}

template <class Target>
void BasicJsonObjectWriter<Target>::WriteObject(const DateTime& value) {
    wchar_t text[100];
    // Formatted before the separator is written, so an exception here leaves no stray comma
    // behind.
    const StringView view = value.ToStringWithTimezone(text, 100);
    WriteSeparator();
    WriteQuoted(view);
    separator_ = true;
}

// The member bodies are visible only in this file, and the header declares these instantiations
// extern. A new target needs its own Output specialization and a line here.
template class BasicJsonObjectWriter<StreamWithEncoding>;
template class BasicJsonObjectWriter<std::wostream>;
template class BasicJsonObjectWriter<const Allocator<wchar_t>>;

}  // namespace ovra::rpc
