/*
 * Converts bytes to Base64 characters and back, with one template for both output character types
 * and one loop behind every decoding entry. The loop does not know where its bytes go: it hands
 * each to an IWriter, and that writer's OnError decides whether a bad text throws, empties an
 * optional or clears a flag. Forms that return a string size it first and then run the same code
 * over its buffer. Code page forms add a text conversion before encoding or after decoding.
 * Because decoding is a single pass, bytes of earlier groups are already delivered when a later
 * error is found.
 */
#include "base/values/base64.h"

#include <cstdint>
#include <cwchar>
#include <ostream>

#include "base/text/allocator.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/translation.h"

namespace ovra {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 18 groups take 54 input bytes and give the 72 characters of one line.
constexpr unsigned long kGroupsPerLine = 18;
constexpr unsigned long kLineLength = 4 * kGroupsPerLine;
constexpr int8_t kInvalid = -1;

// Maps a character code to its 6-bit value, or to kInvalid. The constructor is constexpr, so the
// decoder's table is built at compile time.
struct DecodingTable {
    int8_t values[256];
    constexpr DecodingTable() : values() {
        // The fill has to come first, since the two steps below overwrite the entries that are
        // accepted.
        for (int c = 0; c < 256; ++c) values[c] = kInvalid;
        for (int v = 0; v < 64; ++v)
            values[static_cast<unsigned char>(kAlphabet[v])] = static_cast<int8_t>(v);
        // "=" shares the value 0 with "A", so it adds only zero bits to a group. The table cannot
        // tell the two apart, which is why the decoder compares the characters themselves.
        values[static_cast<unsigned char>('=')] = 0;
    }
};

constexpr const wchar_t kBadInput[] = L"Неправильные входные данные";

bool IsBase64Space(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// Writes four characters for every three bytes, then pads a remainder of one or two bytes. It
// writes exactly as many characters as BinToBase64RequiredLength gives for the same arguments, and
// StrToBase64 relies on that.
template <class T>
unsigned long EncodeBase64(T* out, const char* data, unsigned long n, bool lineBreaks) {
    if (n == 0) return 0;
    if (!out || !data) detail::ThrowBase64Exception(-1, kBadInput);
    // Where char is signed, bytes above 0x7F would be negative and the shifts below would index
    // outside the alphabet.
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    T* p = out;
    unsigned long i = 0;
    unsigned long groups = 0;
    while (n - i >= 3) {
        const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        *p++ = static_cast<T>(kAlphabet[b0 >> 2]);
        *p++ = static_cast<T>(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
        *p++ = static_cast<T>(kAlphabet[((b1 & 15) << 2) | (b2 >> 6)]);
        *p++ = static_cast<T>(kAlphabet[b2 & 63]);
        i += 3;
        if (lineBreaks && ++groups == kGroupsPerLine) {
            groups = 0;
            // The line feed goes in only when input remains, so the output never ends with one: 54
            // bytes give 72 characters and no feed, while 55 bytes get a feed before the last
            // group.
            if (i < n) *p++ = static_cast<T>('\n');
        }
    }
    // One byte left fills two characters: "f" (0x66) gives 25 and 32, so "Zg==".
    if (n - i == 1) {
        const unsigned b0 = in[i];
        *p++ = static_cast<T>(kAlphabet[b0 >> 2]);
        *p++ = static_cast<T>(kAlphabet[(b0 & 3) << 4]);
        *p++ = static_cast<T>('=');
        *p++ = static_cast<T>('=');
    } else if (n - i == 2) {
        // Two bytes left fill three characters: "fo" (0x66 0x6F) gives 25, 38 and 60, so "Zm8=".
        const unsigned b0 = in[i], b1 = in[i + 1];
        *p++ = static_cast<T>(kAlphabet[b0 >> 2]);
        *p++ = static_cast<T>(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
        *p++ = static_cast<T>(kAlphabet[(b1 & 15) << 2]);
        *p++ = static_cast<T>('=');
    }
    return static_cast<unsigned long>(p - out);
}

// Writes through a caller's buffer without knowing its size, so the caller provides the room
// before decoding starts.
class Base64BufferWriter final : public detail::IWriter {
public:
    explicit Base64BufferWriter(char* cursor) : cursor_(cursor) {}
    void Put(char byte) override { *cursor_++ = byte; }
    void OnError(StringView message) override { detail::ThrowBase64Exception(-1, message); }

private:
    char* cursor_;
};

class StreamWriter final : public detail::IWriter {
public:
    explicit StreamWriter(std::ostream& out) : out_(out) {}
    void Put(char byte) override {
        out_.put(byte);
        // Checked after each byte, so decoding stops at the first one the stream refuses.
        if (out_.fail() || out_.bad())
            detail::ThrowBase64Exception(-1, L"Ошибка при попытке записи данных в поток");
    }
    void OnError(StringView message) override { detail::ThrowBase64Exception(-1, message); }

private:
    std::ostream& out_;
};

// Discards the bytes and remembers only whether an error was reported.
class NullWriter final : public detail::IWriter {
public:
    void Put(char) override {}
    void OnError(StringView) override { valid = false; }
    bool valid = true;
};

// Appends to the caller's optional, which must hold a string before decoding starts. An error
// empties it, dropping the bytes of earlier groups too; no Put can follow, because the decoder
// returns right after OnError.
class OptStringWriter final : public detail::IWriter {
public:
    explicit OptStringWriter(boost::optional<std::string>& target) : target_(target) {}
    void Put(char byte) override { target_->push_back(byte); }
    void OnError(StringView) override { target_ = boost::none; }

private:
    boost::optional<std::string>& target_;
};

// A null pointer gets length 0 instead of reaching wcslen, and the decoder then reports it as bad
// input.
unsigned long TextLength(const wchar_t* text) { return text ? std::wcslen(text) : 0; }

}  // namespace

namespace detail {

// Reached from the encoder's null check and from the two writers whose OnError throws. The other
// two writers do not come here, so a failed probe with them logs nothing through this path.
void ThrowBase64Exception(int code, StringView message) {
    const std::wstring text = message.to_string();
    ErrorMsg(text);
    throw Base64Exception(code, text, rk(INTERNAL_SERVER_ERROR_MSG));
}

void ThrowBase64Exception(const wchar_t* message) { ThrowBase64Exception(-1, StringView(message)); }

unsigned long Base64Decode(const wchar_t* text, unsigned long length, IWriter& writer) {
    static constexpr DecodingTable kTable;
    // Tested before the length matters, so a null text is an error even with length 0.
    if (!text) {
        writer.OnError(kBadInput);
        return 0;
    }
    unsigned long written = 0;
    unsigned long significant = 0;
    unsigned group = 0;
    uint32_t bits = 0;
    wchar_t previous = 0;
    for (unsigned long i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        const auto code = static_cast<uint32_t>(c);
        // Must precede the table lookup, which has only 256 entries. The unsigned cast also sends
        // a negative wchar_t into this branch.
        if (code > 0x7F) {
            writer.OnError(
                Format(L"Некорректный Base64: переданный символ с кодом %1% и смещением "
                       L"от начала %2% не является частью ASCII",
                       static_cast<long>(static_cast<int32_t>(c)), i));
            return written;
        }
        // Skipped characters leave `previous`, `group` and `significant` untouched, so whitespace
        // may split a group anywhere. They still count in the offset `i` that error messages give.
        if (IsBase64Space(c)) continue;
        const int8_t value = kTable.values[code];
        if (value == kInvalid) {
            writer.OnError(
                Format(L"Некорректный Base64: переданный символ с кодом %1% и смещением "
                       L"от начала %2% не является валидным символом для кодировки "
                       L"base64",
                       static_cast<long>(c), i));
            return written;
        }
        ++significant;
        // Four values of 6 bits make 24 bits, first character highest: "YWJj" gives 24, 22, 9, 35,
        // which is 0x616263, or "abc".
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++group == 4) {
            // The third character is the previous one; "=" there or here drops bytes.
            writer.Put(static_cast<char>((bits >> 16) & 0xFF));
            ++written;
            if (previous != L'=') {
                writer.Put(static_cast<char>((bits >> 8) & 0xFF));
                ++written;
            }
            if (c != L'=') {
                writer.Put(static_cast<char>(bits & 0xFF));
                ++written;
            }
            group = 0;
            bits = 0;
        }
        previous = c;
    }
    // Found only at the end, after every complete group has been delivered.
    if (significant % 4 != 0) {
        writer.OnError(
            L"Некорректный Base64: длина кодированной последовательности без учета пробельных "
            L"символов не является кратной четырем.");
    }
    return written;
}

}  // namespace detail

unsigned long BinToBase64RequiredLength(unsigned long n, bool lineBreaks) {
    const unsigned long length = 4 * ((n + 2) / 3);
    // The length test also keeps n = 0 out of the formula, where 0 - 1 would wrap around. For 55
    // bytes: 76 + (76 + 71) / 72 - 1 = 77.
    if (lineBreaks && length >= kLineLength)
        return length + (length + kLineLength - 1) / kLineLength - 1;
    return length;
}

unsigned long BinToBase64(wchar_t* out, const char* data, unsigned long n, bool lineBreaks) {
    return EncodeBase64(out, data, n, lineBreaks);
}

unsigned long BinToBase64(char* out, const char* data, unsigned long n, bool lineBreaks) {
    return EncodeBase64(out, data, n, lineBreaks);
}

std::wstring StrToBase64(BinaryStringView bytes, bool lineBreaks) {
    if (bytes.empty()) return {};
    std::wstring text(BinToBase64RequiredLength(bytes.size(), lineBreaks), L'\0');
    BinToBase64(text.data(), bytes.data(), bytes.size(), lineBreaks);
    return text;
}

std::wstring StrToBase64(const std::string& bytes, bool lineBreaks) {
    // The explicit view selects the overload above; passing `bytes` itself would call this
    // function again without end.
    return StrToBase64(BinaryStringView(bytes), lineBreaks);
}

std::wstring StrToBase64(StringView text, Encoding::Type encoding, bool lineBreaks) {
    const std::string bytes =
        EncodeString(text.data(), text.size(), encoding, detail::BaseReplacePolicy<char>('?'));
    return StrToBase64(BinaryStringView(bytes), lineBreaks);
}

std::wstring StrToBase64(const std::wstring& text, Encoding::Type encoding, bool lineBreaks) {
    return StrToBase64(StringView(text), encoding, lineBreaks);
}

unsigned long Base64ToBin(char* out, const wchar_t* text) {
    return Base64ToBin(out, text, TextLength(text));
}

unsigned long Base64ToBin(char* out, const wchar_t* text, unsigned long length) {
    Base64BufferWriter writer(out);
    return detail::Base64Decode(text, length, writer);
}

unsigned long Base64ToBin(std::ostream& out, const wchar_t* text) {
    return Base64ToBin(out, text, TextLength(text));
}

unsigned long Base64ToBin(std::ostream& out, const wchar_t* text, unsigned long length) {
    StreamWriter writer(out);
    return detail::Base64Decode(text, length, writer);
}

std::string Base64ToStr(StringView text) {
    if (text.empty()) return {};
    // More than enough room, as four characters give at most three bytes; the resize below cuts
    // the rest.
    std::string bytes(text.size(), '\0');
    Base64BufferWriter writer(bytes.data());
    const unsigned long count = detail::Base64Decode(text.data(), text.size(), writer);
    // A complete group writes at least one byte, even "====", so a count of 0 without an error
    // means the text was only whitespace.
    if (count == 0) detail::ThrowInternalError(L"Ошибка конвертации Base64");
    bytes.resize(count);
    return bytes;
}

std::string Base64ToStr(const std::wstring& text) { return Base64ToStr(StringView(text)); }

std::wstring Base64ToStr(StringView text, Encoding::Type encoding) {
    const std::string bytes = Base64ToStr(text);
    return DecodeString(bytes.data(), bytes.size(), encoding,
                        detail::BaseReplacePolicy<wchar_t>(L'\uFFFD'));
}

std::wstring Base64ToStr(const std::wstring& text, Encoding::Type encoding) {
    return Base64ToStr(StringView(text), encoding);
}

boost::optional<std::string> TryBase64ToStr(StringView text) noexcept {
    boost::optional<std::string> result = std::string();
    if (text.empty()) return result;
    result->reserve(text.size());
    OptStringWriter writer(result);
    detail::Base64Decode(text.data(), text.size(), writer);
    // Still holding an empty string here means no error and no byte, thus only whitespace. The
    // empty text has already returned above with an empty value.
    if (result && result->empty()) result = boost::none;
    return result;
}

boost::optional<std::string> TryBase64ToStr(const std::wstring& text) noexcept {
    return TryBase64ToStr(StringView(text));
}

boost::optional<std::wstring> TryBase64ToStr(StringView text, Encoding::Type encoding) noexcept {
    const boost::optional<std::string> bytes = TryBase64ToStr(text);
    // Stops before the code page is looked at, so bad Base64 and an unusable code page give the
    // same empty result.
    if (!bytes) return boost::none;
    try {
        return DecodeString(bytes->data(), bytes->size(), encoding,
                            detail::BaseReplacePolicy<wchar_t>(L'\uFFFD'));
    } catch (const Exception&) {
        // Only a code page outside the known ones fails here.
        return boost::none;
    }
}

boost::optional<std::wstring> TryBase64ToStr(const std::wstring& text,
                                             Encoding::Type encoding) noexcept {
    return TryBase64ToStr(StringView(text), encoding);
}

// Runs the whole decoder and keeps only the verdict. Whitespace alone counts as valid here,
// although Base64ToStr rejects it.
bool IsBase64Valid(const wchar_t* text, unsigned long length) noexcept {
    NullWriter writer;
    detail::Base64Decode(text, length, writer);
    return writer.valid;
}

}  // namespace ovra
