/*
 * Streams XML text to the caller's stringstream as values arrive, building no tree, so output
 * follows the order of the calls. Wide text passes through encoder_, while markup, entities and
 * formatted numbers are narrow bytes written directly. The innermost entry of contexts_ decides
 * whether a value gets a value element around it: scalar writes sit between CheckArrayElementBegin
 * and CheckArrayElementEnd, and objects and arrays open that wrapper before pushing their own
 * context and close it after popping. Begin and End calls must therefore pair up and nest.
 */
#include "rpc/soap_object_writer.h"

#include <cmath>
#include <cwchar>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>

#include "base/text/shortest_floating.h"
#include "base/values/base64.h"
#include "base/values/rpc_file.h"

namespace ovra::rpc {

namespace {

// Null means the character is written as it stands, which WriteEscapedString uses to extend its
// current run. The double quote is among these, since element content may hold it unescaped.
const char* Entity(wchar_t c) {
    switch (c) {
        case L'&':
            return "&amp;";
        case L'\'':
            return "&apos;";
        case L'<':
            return "&lt;";
        case L'>':
            return "&gt;";
        default:
            return nullptr;
    }
}

// The number in the stream's format settings but in the classic locale: a stream made
// under a global locale such as en_US or ru_RU would group the digits ("1,234,567") or
// write a decimal comma, which no reader of the message takes back.
template <class T>
std::string ClassicNumber(T value, std::ios_base::fmtflags flags, std::streamsize precision) {
    // A stream of its own leaves the caller's locale, flags and precision untouched, so a setting
    // for one value needs no restoring.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.flags(flags);
    text.precision(precision);
    text << value;
    return std::move(text).str();
}

// The fewest digits that read back as the same number, as the JSON writers write it: the
// stream's precision (6 unless set) would cut 1234567.891 to 1.23457e+06.
template <class T>
std::string ShortestNumber(T value) {
    char text[ovra::detail::kShortestFloatingMax];
    const uint64_t n = ovra::detail::WriteShortestFloating(text, value, sizeof(T) == 4 ? 7 : 15);
    // The returned count gives the length, so the buffer needs no terminator.
    return std::string(text, n);
}

// Whether the stream's floating-point settings are a stream's own (no notation, precision
// 6), which no caller chose: then a number of the default digits is written shortest.
bool DefaultFloatingSettings(const std::ios_base& stream) {
    return (stream.flags() & std::ios_base::floatfield) == std::ios_base::fmtflags() &&
           stream.precision() == 6;
}

}  // namespace

SoapObjectWriter::SoapObjectWriter(std::stringstream& stream, Encoding::Type encoding)
    : stream_(stream), encoder_(encoding) {}

void SoapObjectWriter::WriteEncoded(const wchar_t* text, std::size_t count) {
    // Empty runs are common: WriteEscapedString makes one between two neighbouring special
    // characters.
    if (count == 0) return;
    const std::string bytes = encoder_.Encode(text, count);
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Only the innermost context counts: an object inside an array hides the array, so its members'
// values get no wrapper.
void SoapObjectWriter::CheckArrayElementBegin() {
    if (InsideArray()) WriteBytes("<value>");
}

void SoapObjectWriter::CheckArrayElementEnd() {
    if (InsideArray()) WriteBytes("</value>");
}

void SoapObjectWriter::WriteEscapedString(const wchar_t* text, unsigned long length) {
    // Any other length is taken as given, embedded NULs included; only kUpToNul needs a terminated
    // text.
    if (length == kUpToNul) length = std::wcslen(text);
    // Start of the plain characters not yet written. For "<a&", the "<" at 0 writes an empty run
    // and its entity and sets run to 1; the "&" at 2 then writes "a" and its entity and sets run
    // to 3.
    std::size_t run = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char* entity = Entity(text[i]);
        if (!entity) continue;
        WriteEncoded(text + run, i - run);
        WriteBytes(entity);
        run = i + 1;
    }
    // The tail after the last entity, which is the whole text when nothing needed one.
    WriteEncoded(text + run, length - run);
}

void SoapObjectWriter::WriteElem(long value) {
    CheckArrayElementBegin();
    // The caller's flags apply to integers too: with std::hex and std::showbase, 4096 becomes
    // 0x1000.
    WriteBytes(ClassicNumber(value, stream_.flags(), stream_.precision()));
    CheckArrayElementEnd();
}

void SoapObjectWriter::WriteElem(unsigned long value) {
    CheckArrayElementBegin();
    WriteBytes(ClassicNumber(value, stream_.flags(), stream_.precision()));
    CheckArrayElementEnd();
}

void SoapObjectWriter::WriteElem(const StringView& value) {
    CheckArrayElementBegin();
    WriteEscapedString(value.data(), value.size());
    CheckArrayElementEnd();
}

// The array wrapper still applies, so the text must already be valid as element content.
void SoapObjectWriter::WriteElemAsIs(const StringView& value) {
    CheckArrayElementBegin();
    WriteEncoded(value.data(), value.size());
    CheckArrayElementEnd();
}

void SoapObjectWriter::WriteElem(bool value) {
    CheckArrayElementBegin();
    // Literal words, so the stream's boolalpha setting plays no part.
    WriteBytes(value ? "true" : "false");
    CheckArrayElementEnd();
}

void SoapObjectWriter::WriteElem(float value, unsigned int digits) {
    // Hands over before opening the wrapper, because the double overload opens and closes it
    // itself; doing both would nest two value elements. Widening a float to double is exact.
    if (digits != kDefaultDigits || !std::isfinite(value) || !DefaultFloatingSettings(stream_)) {
        WriteElem(static_cast<double>(value), digits);
        return;
    }
    // A float's own shortest digits: 0.1f as 0.1, not as the double 0.100000001490116.
    CheckArrayElementBegin();
    WriteBytes(ShortestNumber(value));
    CheckArrayElementEnd();
}

void SoapObjectWriter::WriteElem(double value, unsigned int digits) {
    CheckArrayElementBegin();
    if (digits == kDefaultDigits && std::isfinite(value) && DefaultFloatingSettings(stream_)) {
        WriteBytes(ShortestNumber(value));
    } else if (digits == kDefaultDigits) {
        WriteBytes(ClassicNumber(value, stream_.flags(), stream_.precision()));
    } else {
        // The old notation has to be cleared first: scientific and fixed set together select
        // hexadecimal floating point. Flags outside floatfield are kept.
        const std::ios_base::fmtflags fixed =
            (stream_.flags() & ~std::ios_base::floatfield) | std::ios_base::fixed;
        WriteBytes(ClassicNumber(value, fixed, static_cast<std::streamsize>(digits)));
    }
    CheckArrayElementEnd();
}

void SoapObjectWriter::WriteElem(const RpcFile& value) {
    // Written as an object, so a file in an array gets one wrapper and its members' values get
    // none.
    BeginWriteObject();
    const auto member = [this](const wchar_t* name, const std::wstring& text) {
        BeginWriteObjectElem(name);
        WriteElem(StringView(text));
        EndWriteObjectElem(name);
    };
    if (!value.Name().empty()) member(L"ИмяФайла", value.Name());
    if (!value.Id().empty()) member(L"Ид", value.Id());
    // This element appears even when the file has no stream, and then stays empty.
    BeginWriteObjectElem(L"Данные");
    if (const std::shared_ptr<std::istream>& data = value.Stream())
        WriteElem(static_cast<const std::istream&>(*data));
    EndWriteObjectElem(L"Данные");
    EndWriteObject();
}

// A null array item leaves no value element, so the items after it move up by one.
void SoapObjectWriter::WriteNullElem() {}

void SoapObjectWriter::WriteElem(const std::istream& value) {
    CheckArrayElementBegin();
    // The interface passes the stream as const; reading it is the point of the call.
    std::istream& source = const_cast<std::istream&>(value);
    // Must come before the seek: seekg does nothing useful on a stream whose failbit is still set
    // from an earlier read.
    source.clear();
    source.seekg(0, std::ios::beg);
    // Buffer iterators take the raw bytes, whitespace included. The whole content is held in
    // memory and the stream is left at its end.
    const std::string bytes((std::istreambuf_iterator<char>(source)),
                            std::istreambuf_iterator<char>());
    const std::wstring text = StrToBase64(bytes, false);
    // Base64 uses letters, digits, "+", "/" and "=", none of which needs an entity.
    WriteEncoded(text.data(), text.size());
    CheckArrayElementEnd();
}

void SoapObjectWriter::BeginWriteObject() {
    // Runs before the push so that the enclosing context, not the new one, decides on the wrapper.
    CheckArrayElementBegin();
    contexts_.push_back(InObject);
}

void SoapObjectWriter::EndWriteObject() {
    // Popping first makes the enclosing context current again, matching the begin call. The stack
    // must not be empty here.
    contexts_.pop_back();
    CheckArrayElementEnd();
}

// Leaves contexts_ alone, so members of an array item need BeginWriteObject first; otherwise their
// values would be wrapped as array items.
void SoapObjectWriter::BeginWriteObjectElem(const StringView& name) {
    WriteBytes("<");
    WriteEncoded(name.data(), name.size());
    WriteBytes(">");
}

void SoapObjectWriter::EndWriteObjectElem(const StringView& name) {
    // Lets callers pass the same string to both calls: "m:Call xmlns=..." is cut to the six
    // characters "m:Call". A name without a space is used whole.
    std::size_t length = 0;
    while (length < name.size() && name.data()[length] != L' ') ++length;
    WriteBytes("</");
    WriteEncoded(name.data(), length);
    WriteBytes(">");
}

void SoapObjectWriter::BeginWriteArray() {
    CheckArrayElementBegin();
    contexts_.push_back(InArray);
    WriteBytes("<array>");
}

void SoapObjectWriter::EndWriteArray() {
    WriteBytes("</array>");
    contexts_.pop_back();
    CheckArrayElementEnd();
}

}  // namespace ovra::rpc
