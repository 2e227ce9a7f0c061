/*
 * Converts a Content-Disposition header value to a structure and back, and gives that structure
 * comparison and a hash. Parsing trims the text, reads the disposition type up to the first
 * semicolon, then walks the name=value parameters and stops with an error on the first one it
 * cannot accept. Writing lays the header out as wide text, and the narrow overload encodes that
 * result as UTF-8. The percent coding for filename* is shared in part: both directions use one
 * table of characters that may stand for themselves.
 */
#include "base/http/content_disposition.h"

#include <tuple>

#include "base/text/encoding.h"
#include "base/text/error_log.h"

namespace ovra {

namespace {

constexpr uint64_t kNoPos = StringView::npos;

wchar_t LowerAsciiChar(wchar_t c) { return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c; }

// Header words compare with only the ASCII letters folded.
bool AsciiIEquals(StringView a, const wchar_t* b) {
    const StringView other(b);
    if (a.size() != other.size()) return false;
    for (uint64_t i = 0; i < a.size(); ++i)
        if (LowerAsciiChar(a.data()[i]) != LowerAsciiChar(other.data()[i])) return false;
    return true;
}

// from may equal the text's size, as when '=' is the last character; the loop does not run and the
// result is kNoPos.
uint64_t FindCharFrom(StringView text, wchar_t c, uint64_t from) {
    for (uint64_t i = from; i < text.size(); ++i)
        if (text.data()[i] == c) return i;
    return kNoPos;
}

bool IsDispositionUrlSafe(wchar_t c) {
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))
        return true;
    // Space, the double quote and '%' are absent from the set, so the encoder escapes them, and a
    // raw space or quote in an encoded name makes decoding fail.
    return c != 0 && StringView(L"!#$&'()*,-./:;=?[]_~@").contains(c);
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Percent-decoding of the extended file name: '+' is a space, "%XX" a byte, a URL-safe
// character itself; anything else fails.
bool PercentDecode(StringView text, std::string& out) {
    out.clear();
    for (uint64_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text.data()[i];
        if (c == L'+') {
            out.push_back(' ');
        } else if (c == L'%') {
            // Both digits must lie inside the text. In "%41" the check is 2 >= 3, so it passes and
            // gives 4 * 16 + 1 = 65, the letter A; "%4" gives 2 >= 2 and fails.
            if (i + 2 >= text.size()) return false;
            const int high = HexValue(text.data()[i + 1]);
            const int low = HexValue(text.data()[i + 2]);
            if (high < 0 || low < 0) return false;
            out.push_back(static_cast<char>(high * 16 + low));
            // Together with the loop's own increment this steps over the percent sign and both
            // digits.
            i += 2;
        } else if (IsDispositionUrlSafe(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            return false;
        }
    }
    return true;
}

void PercentEncode(const std::string& bytes, const Allocator<wchar_t>& out) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    for (const char byte : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and b >> 4 would index before
        // the digit table. As unsigned, 0xD0 gives digits 13 and 0, written "%D0".
        const auto b = static_cast<unsigned char>(byte);
        // '+' reads back as a space and ';' ends the parameter: both go encoded.
        if (b < 0x80 && b != '+' && b != ';' && IsDispositionUrlSafe(static_cast<wchar_t>(b))) {
            const wchar_t c = static_cast<wchar_t>(b);
            detail::AppendText(out, &c, 1);
        } else {
            const wchar_t form[3] = {L'%', kDigits[b >> 4], kDigits[b & 15]};
            detail::AppendText(out, form, 3);
        }
    }
}

void AppendDispositionLiteral(const Allocator<wchar_t>& out, const wchar_t* text) {
    const StringView view(text);
    detail::AppendText(out, view.data(), view.size());
}

}  // namespace

bool ContentDisposition::operator==(const ContentDisposition& other) const {
    return type == other.type && extendedFilename == other.extendedFilename && name == other.name &&
           filename == other.filename;
}

// Compares the type first, then the extended flag, the name and the file name. A missing text
// sorts before a present one, including an empty one.
bool ContentDisposition::operator<(const ContentDisposition& other) const {
    return std::tie(type, extendedFilename, name, filename) <
           std::tie(other.type, other.extendedFilename, other.name, other.filename);
}

ContentDisposition DeStringify<ContentDisposition>::FromString(const StringView& input) {
    using detail::ThrowInternalError;
    const StringView text = input.trimmed();
    ContentDisposition result;

    const uint64_t semicolon = FindCharFrom(text, L';', 0);
    const StringView token = semicolon == kNoPos ? text : text.left(semicolon);
    if (AsciiIEquals(token, L"inline")) {
        result.type = ContentDisposition::Inline;
    } else if (AsciiIEquals(token, L"attachment")) {
        result.type = ContentDisposition::Attachment;
    } else if (AsciiIEquals(token, L"form-data")) {
        result.type = ContentDisposition::FormData;
    } else {
        ThrowInternalError(L"Первый параметр (disposition type) имеет неизвестное имя");
    }

    // Set once a filename* has been decoded. Plain file names are skipped from then on, while
    // another filename* still replaces the value.
    bool extendedTaken = false;
    // With no semicolon the loop does not run. The same holds for "inline;", where the position
    // after the semicolon is already the end.
    uint64_t position = semicolon == kNoPos ? text.size() : semicolon + 1;
    while (position < text.size()) {
        const uint64_t equals = FindCharFrom(text, L'=', position);
        if (equals == kNoPos) ThrowInternalError(L"Не найден символ \"=\" после имени параметра");
        // In form-data; name="a" the first semicolon is at 9 and '=' at 15, so the name is cut
        // from 10 to 15 and loses its leading space. The value is the 3 characters from 16 on, and
        // the quotes come off below.
        const StringView name = text.substr(position, equals - position).trimmed();
        const uint64_t end = FindCharFrom(text, L';', equals + 1);
        StringView value =
            text.substr(equals + 1, (end == kNoPos ? text.size() : end) - equals - 1);
        // Moved forward before the parameter is handled: the continue in the filename branch would
        // otherwise read the same parameter forever.
        position = end == kNoPos ? text.size() : end + 1;
        // A lone quote would count as both the opening and the closing one, and size - 2 would
        // wrap; hence the minimum of 2. A value of two quotes becomes empty.
        if (value.size() >= 2 && value.data()[0] == L'"' && value.data()[value.size() - 1] == L'"')
            value = value.substr(1, value.size() - 2);

        if (AsciiIEquals(name, L"name")) {
            // An empty filename, by contrast, is accepted and stored as present.
            if (value.empty()) ThrowInternalError(L"Параметр \"name\" имеет пустое значение");
            result.name = value.to_string();
        } else if (AsciiIEquals(name, L"filename")) {
            // The decoded extended form wins over a plain one, wherever that stands.
            if (extendedTaken) continue;
            result.filename = value.to_string();
            result.extendedFilename = 0;
        } else if (AsciiIEquals(name, L"filename*")) {
            if (!value.istarts_with(L"UTF-8''"))
                ThrowInternalError(
                    L"Параметр \"filename*\": значение не содержит префикс \"UTF-8\"");
            std::string bytes;
            // The prefix UTF-8'' is 7 characters long; what follows it is decoded, so "a%20b"
            // becomes "a b".
            if (!PercentDecode(value.substr(7), bytes))
                ThrowInternalError(L"Параметр \"filename*\": неудалось декодировать значение");
            // An encoded zero byte ends the name: "a%00b" is kept as "a".
            const std::string::size_type zero = bytes.find('\0');
            if (zero != std::string::npos) bytes.resize(zero);
            result.filename =
                DecodeString<Encoding::UTF8>(bytes.data(), bytes.size(), ExceptionThrowPolicy());
            result.extendedFilename = 1;
            extendedTaken = true;
        } else {
            // equals counts from 0 within the trimmed text, so the message gives the place of '='
            // counted from 1. For "inline; x=1" that is 10.
            detail::ThrowInternalErrorFormat(L"Неизвестное имя параметра (%1% символ)", equals + 1);
        }
    }
    return result;
}

void Stringify<ContentDisposition>::ToString(const Allocator<wchar_t>& out,
                                             const ContentDisposition& value) {
    using detail::AppendText;
    // Writing restarts at the beginning of the buffer, so earlier contents are replaced, not
    // extended.
    out.end = out.start;
    detail::AllocatorRef hold(out);
    detail::EnsureStorage(out, out.start + 100);
    switch (value.type) {
        case ContentDisposition::Inline:
            AppendDispositionLiteral(out, L"inline");
            break;
        case ContentDisposition::Attachment:
            AppendDispositionLiteral(out, L"attachment");
            break;
        case ContentDisposition::FormData:
            AppendDispositionLiteral(out, L"form-data");
            break;
    }
    if (value.name) {
        AppendDispositionLiteral(out, L"; name=\"");
        AppendText(out, value.name->data(), value.name->size());
        AppendDispositionLiteral(out, L"\"");
    }
    if (value.filename) {
        // Parsing sets this flag for filename* and clears it for filename, so a parsed header is
        // written back in the form its file name came in.
        if (value.extendedFilename) {
            AppendDispositionLiteral(out, L"; filename*=UTF-8''");
            // Escapes stand for UTF-8 bytes, not characters: the letter ф is the bytes D1 84 and
            // is written as "%D1%84".
            PercentEncode(
                EncodeString<Encoding::UTF8>(value.filename->data(), value.filename->size(),
                                             detail::BaseReplacePolicy<char>('?')),
                out);
        } else {
            AppendDispositionLiteral(out, L"; filename=\"");
            AppendText(out, value.filename->data(), value.filename->size());
            AppendDispositionLiteral(out, L"\"");
        }
    }
}

void Stringify<ContentDisposition>::ToString(const Allocator<char>& out,
                                             const ContentDisposition& value) {
    // Only the name and the plain file name can hold non-ASCII text; the rest is ASCII, so
    // encoding the wide text whole gives the same bytes.
    std::wstring wide;
    Stringify<ContentDisposition>::ToString(StlContainerAllocator<std::wstring>(wide), value);
    EncodeString<Encoding::UTF8>(out, wide.data(), wide.size(),
                                 detail::BaseReplacePolicy<char>('?'));
}

ContentDisposition ParseContentDispositionChecked(const StringView& text) {
    return detail::DeStringifyChecked<ContentDisposition>(text);
}

}  // namespace ovra

namespace {

// The running value is shifted into the result, so the order of mixing matters. Unsigned
// arithmetic wraps, which makes overflow well defined.
uint64_t MixDispositionHash(uint64_t h, uint64_t v) {
    return h ^ (v + 0x9e3779b9 + (h << 6) + (h >> 2));
}

// Missing and empty text both hash to 0 although they compare unequal; that costs a collision but
// breaks no rule of hashing.
uint64_t DispositionTextHash(const boost::optional<std::wstring>& text) {
    uint64_t h = 0;
    if (text) {
        for (const wchar_t c : *text)
            h = MixDispositionHash(h, static_cast<uint64_t>(static_cast<int64_t>(c)));
    }
    return h;
}

}  // namespace

// Mixes the same four fields that operator== compares, so equal values hash alike. A field added
// here must also be compared there, or equal values could get different hashes.
std::size_t std::hash<ovra::ContentDisposition>::operator()(
    const ovra::ContentDisposition& value) const {
    const auto type = static_cast<uint64_t>(static_cast<int64_t>(value.type));
    return MixDispositionHash(
        MixDispositionHash(MixDispositionHash(type, DispositionTextHash(value.name)),
                           DispositionTextHash(value.filename)),
        static_cast<uint64_t>(static_cast<int64_t>(value.extendedFilename)));
}
