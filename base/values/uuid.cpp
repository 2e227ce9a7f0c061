/*
 * Converts UUIDs to hexadecimal text and back, generates random ones, and connects them to
 * AnyValue. One writer and one parser template serve wide and narrow characters alike; the
 * throwing and the Try entries differ only in how they answer a false from Parse. The two
 * generators are function-local statics built on first use, each locking around its own engine.
 * AnyValue conversions go through the same text functions, so a UUID is held there as hyphenated
 * text.
 */
#include "base/values/uuid.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/random_device.hpp>
#include <boost/uuid/random_generator.hpp>
#include <cstdint>
#include <iterator>
#include <mutex>

#include "base/text/char_class.h"
#include "base/text/destringify.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/trace.h"
#include "base/text/translation.h"
#include "base/values/uuid_any_value.h"

namespace ovra {

namespace {

constexpr char kUuidHexDigits[] = "0123456789abcdef";

// Writes each byte high digit first. The hyphens before bytes 4, 6, 8 and 10 land at offsets 8,
// 13, 18 and 23, so the output is 36 characters with them and 32 without; the caller provides the
// room.
template <class T>
void WriteHex(const boost::uuids::uuid& id, T* out, bool hyphens) {
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) *out++ = static_cast<T>('-');
        *out++ = static_cast<T>(kUuidHexDigits[id.data[i] >> 4]);
        *out++ = static_cast<T>(kUuidHexDigits[id.data[i] & 15]);
    }
}

// The one parser behind every entry; false for any text that is not exactly a UUID.
template <class T>
bool Parse(const T* text, std::size_t length, boost::uuids::uuid& id) {
    std::size_t pos = 0;
    const bool braced = length > 0 && text[0] == T('{');
    if (braced) ++pos;
    // Start is 1 after a brace and 0 otherwise; the hyphen offsets checked at the end count from
    // here.
    const std::size_t start = pos;
    bool hyphens = false;
    for (std::size_t byte = 0; byte < 16; ++byte) {
        // At most one hyphen is skipped per byte, so the second of a doubled pair is read as a
        // digit and fails.
        if (pos < length && text[pos] == T('-')) {
            const bool allowed = byte == 4 || byte == 6 || byte == 8 || byte == 10;
            if (!allowed || pos + 1 >= length) return false;
            hyphens = true;
            ++pos;
        }
        // Both digits must lie within the text before either is read; this also stops texts that
        // are too short.
        if (pos + 2 > length) return false;
        const int high = detail::HexDigitValue(text[pos]);
        const int low = detail::HexDigitValue(text[pos + 1]);
        if (high < 0 || low < 0) return false;
        // "af" gives 10 * 16 + 15 = 175. Bytes are stored as they are read, so after a false
        // result id may be partly filled and must not be used.
        id.data[byte] = static_cast<uint8_t>(high * 16 + low);
        pos += 2;
    }
    if (braced) {
        if (pos >= length || text[pos] != T('}')) return false;
        ++pos;
    }
    // Catches extra characters, including a closing brace that had no opening one.
    if (pos != length) return false;
    // The loop lets each hyphen be absent on its own, so one hyphen demands all four. A text with
    // only the hyphen before byte 4 gets this far but has a digit at offset 13 and is refused. At
    // least 33 characters follow start here, so offset 23 is within the text.
    if (hyphens) {
        for (std::size_t offset : {8, 13, 18, 23})
            if (text[start + offset] != T('-')) return false;
    }
    return true;
}

[[noreturn]] void ThrowInvalidText(const std::wstring& text) {
    throw Exception(-1, trace_utils::BuildTraceErrorMessage(L"invalid uuid string: " + text));
}

[[noreturn]] void ThrowNullText() {
    const std::wstring message = L"null uuid string";
    ErrorMsg(message);
    throw DeStringifyError(-1, message, rk(INTERNAL_SERVER_ERROR_MSG));
}

// A UUID generator over its own engine, with a lock of its own.
template <class Engine>
class LockedGenerator {
public:
    // The generator keeps only a pointer, so the engine must outlive this object.
    explicit LockedGenerator(Engine& engine) : generator_(&engine) {}

    boost::uuids::uuid operator()() {
        // A draw changes the engine's state; without the lock, concurrent calls would race on it
        // and could produce equal UUIDs.
        std::lock_guard<std::mutex> lock(mutex_);
        return generator_();
    }

private:
    std::mutex mutex_;
    boost::uuids::basic_random_generator<Engine> generator_;
};

// Keeps one random device open for the life of the process.
LockedGenerator<boost::random::random_device>& RandomDeviceGenerator() {
    // Declared before the generator that points to it, so it is built first and destroyed last.
    static boost::random::random_device device;
    static LockedGenerator<boost::random::random_device> generator(device);
    return generator;
}

// Seeded once with a full state of 624 words from the random device.
boost::random::mt19937& SeededMt19937() {
    static boost::random::mt19937 engine = [] {
        boost::random::random_device device;
        uint32_t words[boost::random::mt19937::state_size];
        // Filling the whole state keeps the number of possible sequences far above the 2^32 that a
        // single 32-bit seed would allow.
        for (uint32_t& word : words) word = device();
        boost::random::mt19937 seeded;
        // This form of seed takes its first iterator by non-const reference and advances it, so it
        // needs a named variable.
        uint32_t* first = std::begin(words);
        seeded.seed(first, std::end(words));
        return seeded;
    }();
    return engine;
}

LockedGenerator<boost::random::mt19937>& Mt19937Generator() {
    // The engine is completed while this static is being initialised, so it is destroyed after the
    // generator. Drawing from it elsewhere would bypass the lock.
    static LockedGenerator<boost::random::mt19937> generator(SeededMt19937());
    return generator;
}

}  // namespace

std::wstring UUIDToStringWithHyphen(const boost::uuids::uuid& id) {
    std::wstring text(36, L'\0');
    WriteHex(id, text.data(), true);
    return text;
}

StringView UUIDToStringWithHyphen(const boost::uuids::uuid& id, wchar_t* out) {
    WriteHex(id, out, true);
    // The view refers to the caller's buffer and is valid only as long as that is.
    return StringView(out, 36);
}

BinaryStringView UUIDToStringWithHyphen(const boost::uuids::uuid& id, char* out) {
    WriteHex(id, out, true);
    return BinaryStringView(out, 36);
}

std::wstring UUIDToStringWithoutHyphen(const boost::uuids::uuid& id) {
    std::wstring text(32, L'\0');
    WriteHex(id, text.data(), false);
    return text;
}

StringView UUIDToStringWithoutHyphen(const boost::uuids::uuid& id, wchar_t* out) {
    WriteHex(id, out, false);
    return StringView(out, 32);
}

BinaryStringView UUIDToStringWithoutHyphen(const boost::uuids::uuid& id, char* out) {
    WriteHex(id, out, false);
    return BinaryStringView(out, 32);
}

boost::uuids::uuid UUIDFromString(StringView text) {
    boost::uuids::uuid id;
    if (!Parse(text.data(), text.size(), id)) ThrowInvalidText(text.to_string());
    return id;
}

boost::uuids::uuid UUIDFromString(const std::wstring& text) {
    return UUIDFromString(StringView(text));
}

boost::uuids::uuid UUIDFromString(const wchar_t* text) {
    // Null is handled before a view is built from the pointer.
    if (!text) ThrowNullText();
    return UUIDFromString(StringView(text));
}

boost::uuids::uuid UUIDFromString(BinaryStringView text) {
    boost::uuids::uuid id;
    if (!Parse(text.data(), text.size(), id)) {
        // The text goes into the message only. Replacing undecodable bytes with U+FFFD keeps a
        // non-ASCII input reported as an invalid UUID rather than as a decoding error.
        ThrowInvalidText(DecodeString<Encoding::ASCII>(
            text.data(), text.size(), detail::BaseReplacePolicy<wchar_t>(L'\uFFFD')));
    }
    return id;
}

boost::uuids::uuid UUIDFromString(const char* text) {
    if (!text) ThrowNullText();
    return UUIDFromString(BinaryStringView(text));
}

boost::optional<boost::uuids::uuid> TryUUIDFromString(StringView text) noexcept {
    boost::uuids::uuid id;
    if (!Parse(text.data(), text.size(), id)) return boost::none;
    return id;
}

boost::optional<boost::uuids::uuid> TryUUIDFromString(BinaryStringView text) noexcept {
    boost::uuids::uuid id;
    if (!Parse(text.data(), text.size(), id)) return boost::none;
    return id;
}

// An exception from the device, whether on opening it at the first call or on a later draw, meets
// noexcept and so calls std::terminate.
boost::uuids::uuid GenerateUUIDRandomDevice() noexcept { return RandomDeviceGenerator()(); }

boost::uuids::uuid GenerateUUIDMt19937() noexcept { return Mt19937Generator()(); }

// Only Text values are accepted, and the type is checked before TextRef is used; a bad text then
// fails as in UUIDFromString.
boost::uuids::uuid AnyValue::Converter<boost::uuids::uuid>::Convert(const AnyValue& value) {
    if (value.GetType() != AnyValue::Text)
        AnyValue::RaiseTypeMismatchError(value.GetType(), AnyValue::Text);
    return UUIDFromString(StringView(value.TextRef()));
}

// A wrong type and an invalid text give the same empty result, so callers cannot tell them apart.
boost::optional<boost::uuids::uuid> AnyValue::Converter<boost::uuids::uuid>::TryConvert(
    const AnyValue& value) noexcept {
    if (value.GetType() != AnyValue::Text) return boost::none;
    return TryUUIDFromString(StringView(value.TextRef()));
}

AnyValue AnyValue::Converter<boost::uuids::uuid>::ConvertToAnyValue(const boost::uuids::uuid& id) {
    return AnyValue(UUIDToStringWithHyphen(id));
}

}  // namespace ovra
