/*
 * Masks the secret part of session ids and reads the two numbers stored at their front. Masking
 * overwrites the last 16 characters of a 39-character id with part of an MD5 digest of those
 * characters, so equal ids still get equal masks and the length stays the same. The functions that
 * work on a whole text replace each occurrence of one given id. The number functions cut an
 * 8-character field out of the id and parse it as hexadecimal, with 0 standing for failure.
 */
#include "base/text/session_id.h"

#include <cstring>
#include <typeinfo>

#include "base/text/char_class.h"
#include "base/text/destringify.h"
#include "base/text/encoding.h"
#include "base/text/format.h"
#include "base/text/md5.h"

namespace ovra {

namespace {

// The secret starts at 23 and is 16 long, so it reaches exactly the end at 39. The helpers below
// index the id without checking, so callers compare the length first.
constexpr uint64_t kSessionIdLength = 39;
constexpr uint64_t kSecretStart = 23;
constexpr uint64_t kSecretLength = 16;

// The 16 digest characters that replace the secret part. Characters are taken as bytes; from
// the first one outside ASCII on the input bytes stay zero.
void SecretDigest(const wchar_t* sid, char (&digest)[kSecretLength]) {
    char secret[kSecretLength] = {};
    for (uint64_t i = 0; i < kSecretLength; ++i) {
        const wchar_t c = sid[kSecretStart + i];
        // Both bounds are needed because wchar_t is signed on some platforms and unsigned on
        // others.
        if (c < 0 || c >= 128) break;
        secret[i] = static_cast<char>(c);
    }
    char hex[33];
    md5(secret, kSecretLength, hex);
    std::memcpy(digest, hex + 16, kSecretLength);
}

void MaskInPlace(wchar_t* sid, const char (&digest)[kSecretLength]) {
    for (uint64_t i = 0; i < kSecretLength; ++i) sid[kSecretStart + i] = digest[i];
}

[[noreturn]] void ThrowNotHex(const StringView& text) {
    throw DeStringifyError(Format(
        L"Строка \"%1%\" не является числом в HEX-представлении и не может быть преобразована в "
        L"тип %2%",
        text, DecodeFromASCII(typeid(uint32_t).name())));
}

// An absent field, a malformed one and a real zero all give 0, so callers cannot tell them apart.
uint32_t SessionNumber(const StringView& id) {
    if (id.empty()) return 0;
    try {
        return detail::ReadHexUInt32(id);
    } catch (const Exception&) {
        return 0;
    }
}

}  // namespace

namespace detail {

uint32_t ReadHexUInt32(const StringView& text) {
    return WithDeStringifyErrors([&]() -> uint32_t {
        StringView digits = text;
        if (digits.empty()) ThrowNotHex(digits);
        if (digits.size() >= 2 && digits.data()[0] == L'0' &&
            (digits.data()[1] == L'x' || digits.data()[1] == L'X')) {
            // Later errors quote the shortened view: 0xZZ is reported as ZZ.
            digits = digits.substr(2);
            if (digits.empty()) ThrowNotHex(digits);
        }
        // Checking every character first keeps the digit value in the loop below from being
        // negative when it is cast to unsigned.
        for (wchar_t c : digits)
            if (detail::HexDigitValue(c) < 0) ThrowNotHex(digits);
        uint32_t value = 0;
        for (wchar_t c : digits) {
            if (value == 0 && c == L'0') continue;  // leading zeros
            // One more digit would push the top four bits out. FFFFFFFF passes, as the value is
            // 0x0FFFFFFF before its last digit; 100000000 fails at the ninth digit.
            if (value >= 0x10000000u) ThrowNotHex(digits);
            value = value * 16 + static_cast<uint32_t>(detail::HexDigitValue(c));
        }
        return value;
    });
}

}  // namespace detail

std::wstring HashSidSecretPart(const StringView& sid) {
    std::wstring result = sid.to_string();
    if (sid.size() != kSessionIdLength) return result;
    char digest[kSecretLength];
    SecretDigest(sid.data(), digest);
    MaskInPlace(result.data(), digest);
    return result;
}

std::wstring HashSidSecretPart(const std::wstring& sid) {
    return HashSidSecretPart(StringView(sid));
}

// The buffer needs room for 40 characters, terminator included. An id of another length gives an
// empty view and an empty buffer, unlike the string overloads, which return it unchanged.
StringView HashSidSecretPart(const StringView& sid, wchar_t* out) {
    if (sid.size() != kSessionIdLength) {
        out[0] = L'\0';
        return StringView();
    }
    char digest[kSecretLength];
    SecretDigest(sid.data(), digest);
    // The digest is already computed and memmove allows overlap, so the output buffer may be the
    // id's own storage.
    std::memmove(out, sid.data(), kSessionIdLength * sizeof(wchar_t));
    MaskInPlace(out, digest);
    out[kSessionIdLength] = L'\0';
    return StringView(out, kSessionIdLength);
}

std::wstring HashAllSidsSecretParts(const std::wstring& text, const std::wstring& sid) {
    if (sid.size() != kSessionIdLength) return text;
    const std::wstring masked = HashSidSecretPart(StringView(sid));
    std::wstring result;
    result.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(sid); at != std::wstring::npos; at = text.find(sid, from)) {
        result.append(text, from, at - from);
        result.append(masked);
        // Continues behind the replaced id, so the text between two occurrences is copied once and
        // unchanged.
        from = at + kSessionIdLength;
    }
    result.append(text, from, std::wstring::npos);
    return result;
}

void InPlaceHashAllSidsSecretParts(std::wstring& text, const StringView& sid) {
    if (sid.size() != kSessionIdLength) return;
    char digest[kSecretLength];
    SecretDigest(sid.data(), digest);
    // The view may point into the text being changed; with a copy, masking the first occurrence
    // cannot alter what is searched for next.
    const std::wstring pattern = sid.to_string();
    for (size_t at = text.find(pattern); at != std::wstring::npos;
         at = text.find(pattern, at + kSessionIdLength))
        MaskInPlace(text.data() + at, digest);
}

// Accepts ids longer than 39 characters too, unlike masking. The returned view points into the
// caller's id.
StringView ClientIdBySessionId(const StringView& sid) {
    return sid.size() < kSessionIdLength ? StringView() : StringView(sid.data(), 8);
}

StringView UserIdBySessionId(const StringView& sid) {
    // Characters 9 to 16; the one at 8, between the two fields, is skipped.
    return sid.size() < kSessionIdLength ? StringView() : StringView(sid.data() + 9, 8);
}

uint32_t ClientNumberBySessionId(const StringView& sid) {
    // A field of 0000002A gives 42.
    return SessionNumber(ClientIdBySessionId(sid));
}

uint32_t UserNumberBySessionId(const StringView& sid) {
    return SessionNumber(UserIdBySessionId(sid));
}

}  // namespace ovra
