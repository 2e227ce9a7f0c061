/*
 * Runs RapidJSON's reader over wide text or encoded bytes and passes its events on to an
 * AbstractJsonSAXContentHandler. Events travel from the reader through a depth limiter and
 * HandlerAdapter to the handler, and a false returned on the way stops the parse, which then ends
 * in an Exception carrying the offset. The JsonSAXParse forms that return a value plug in a
 * handler that keeps the open containers on a stack, and take its result once the parse has
 * succeeded. The two kinds of form also treat integers of 2^63 and above differently, through
 * BeyondSigned.
 */
#include "rpc/json_sax.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <variant>

#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/values/hash_table.h"
#include "base/values/mixed_array.h"
#include "rpc/json_rapidjson.h"

namespace ovra::rpc {

// Defined out of line: as the first virtual function that is neither pure nor inline, it fixes
// where the vtable is emitted under the Itanium C++ ABI.
AbstractJsonSAXContentHandler::~AbstractJsonSAXContentHandler() = default;

void AbstractJsonSAXContentHandler::_VtblAnchor() const {}

namespace {

using rapidjson::SizeType;

// Integers of 2^63 and above, which only an unsigned 64-bit integer holds: the interface's
// handlers take their 64 bits as a signed integer; a dynamic value, which would then hold
// another number, refuses them as AnyValue::FromString does.
enum class BeyondSigned { AsTheirBits, Refused };

constexpr wchar_t kBeyondSignedRefusal[] = L"Не удалось разобрать значение целочисленного литерала";

// RapidJSON's events in the form of AbstractJsonSAXContentHandler, over the text of `Ch`
// that `stream` reads.
template <class Stream, class Ch>
class HandlerAdapter {
public:
    HandlerAdapter(AbstractJsonSAXContentHandler& handler, BeyondSigned beyond, const Ch* text,
                   const Stream& stream)
        : handler_(handler), beyond_(beyond), text_(text), stream_(stream) {}

    bool Null() { return handler_.Null(); }
    bool Bool(bool value) { return handler_.Bool(value); }
    bool Int(int value) { return handler_.Int64(value); }
    bool Uint(unsigned value) { return handler_.Int64(value); }
    bool Int64(int64_t value) { return handler_.Int64(value); }
    bool Uint64(uint64_t value) {
        // RapidJSON also sends non-negative integers here that need more than 32 bits, so
        // 9223372036854775807 passes in either mode and 9223372036854775808 is the first one
        // refused.
        if (value > static_cast<uint64_t>(INT64_MAX) && beyond_ == BeyondSigned::Refused) {
            // Recorded before stopping, because the reader reports a bare termination and Parse
            // picks the message by this pointer.
            refusal_ = kBeyondSignedRefusal;
            return false;
        }
        // Keeps the bits: 18446744073709551615 reaches the handler as -1.
        return handler_.Int64(static_cast<int64_t>(value));
    }
    // The parser's quick rounding may miss the nearest double; its text, which the stream
    // has just passed, tells it.
    bool Double(double value) {
        // Tell() stands just past the number: for "[1.5]" it is 4, so the digits end at text_ + 4
        // and NumberStart looks for their beginning from there.
        const Ch* const end = text_ + stream_.Tell();
        const Ch* const begin = detail::NumberStart(text_, end);
        return handler_.Double(
            detail::NearestDouble(begin, static_cast<std::size_t>(end - begin), value));
    }
    // Numbers are never delivered as text with the flags used here.
    bool RawNumber(const wchar_t*, SizeType, bool) { return false; }
    bool String(const wchar_t* text, SizeType length, bool) {
        return handler_.String(StringView(text, length));
    }
    bool Key(const wchar_t* text, SizeType length, bool) {
        return handler_.Key(StringView(text, length));
    }
    bool StartObject() { return handler_.StartObject(); }
    bool EndObject(SizeType count) { return handler_.EndObject(count); }
    bool StartArray() { return handler_.StartArray(); }
    bool EndArray(SizeType count) { return handler_.EndArray(count); }

    // Why the adapter stopped the parse, when it did.
    const wchar_t* Refusal() const { return refusal_; }

private:
    AbstractJsonSAXContentHandler& handler_;
    BeyondSigned beyond_;
    // Start of the buffer that stream_ reads; Double adds Tell() to it, so the two must belong to
    // the same text.
    const Ch* text_;
    // A reference to the live stream, since its position is read in the middle of the parse; the
    // stream must outlive the adapter.
    const Stream& stream_;
    // Stays null when the handler itself or the depth limit stops the parse.
    const wchar_t* refusal_ = nullptr;
};

template <class SourceEncoding>
void Parse(const typename SourceEncoding::Ch* text, std::size_t size,
           AbstractJsonSAXContentHandler& handler, BeyondSigned beyond) {
    using Stream = detail::ViewStream<SourceEncoding>;
    // The stream is read in place (no copy of it while a number is read), so it stands just
    // after a number when its event comes.
    static_assert(!rapidjson::StreamTraits<Stream>::copyOptimization);
    Stream stream(text, size);
    rapidjson::GenericReader<SourceEncoding, detail::JsonEncoding> reader;
    using Adapter = HandlerAdapter<Stream, typename SourceEncoding::Ch>;
    Adapter adapter(handler, beyond, text, stream);
    // Sits between the reader and the adapter, so a container nested too deeply ends the parse
    // before the handler hears of it.
    detail::DepthLimitedHandler<Adapter, wchar_t> limited(adapter);
    const rapidjson::ParseResult result = reader.Parse(stream, limited);
    if (result.IsError()) {
        // A termination can come from the handler, the depth limit or the adapter; just the last
        // one leaves a Refusal() to be shown in place of RapidJSON's general text.
        const bool refused =
            result.Code() == rapidjson::kParseErrorTermination && adapter.Refusal();
        throw Exception(Format(
            L"Error during JSON parsing at offset %1%: %2%",
            static_cast<unsigned long>(result.Offset()),
            refused ? std::wstring(adapter.Refusal()) : detail::ParseErrorText(result.Code())));
    }
}

void ParseText(StringView text, AbstractJsonSAXContentHandler& handler, BeyondSigned beyond) {
    Parse<detail::JsonEncoding>(text.data(), text.size(), handler, beyond);
}

void ParseBytes(BinaryStringView bytes, Encoding::Type encoding,
                AbstractJsonSAXContentHandler& handler, BeyondSigned beyond) {
    // A size of all ones stands for a NUL-terminated text of unknown length.
    std::size_t size = bytes.size();
    // Resolved before the size is used as a length; the data must then be non-null and end in a
    // NUL.
    if (size == static_cast<std::size_t>(-1)) size = std::char_traits<char>::length(bytes.data());
    if (encoding == Encoding::UTF8) {
        // The reader converts UTF-8 to wide characters as it goes, so the offset in an error
        // counts bytes of the input.
        Parse<rapidjson::UTF8<char>>(bytes.data(), size, handler, beyond);
        return;
    }
    // The decoded text is a local that outlives the parse; offsets now count its characters, not
    // the input bytes.
    const std::wstring text = DecodeString(bytes.data(), size, encoding, ExceptionThrowPolicy{});
    ParseText(StringView(text), handler, beyond);
}

[[noreturn]] void ThrowInvalidStructure() {
    ovra::detail::ThrowInternalError(-1, StringView(L"Failed to parse JSON: invalid structure"));
}

// Builds an AnyValue tree from the events.
class AnyValueSAXContentHandler : public AbstractJsonSAXContentHandler {
public:
    bool Null() override { return Add(AnyValue()); }
    bool Bool(bool value) override { return Add(AnyValue(value)); }
    bool Int64(int64_t value) override { return Add(AnyValue(static_cast<long>(value))); }
    bool Double(double value) override { return Add(AnyValue(value)); }
    bool String(StringView text) override { return Add(AnyValue(text)); }
    bool StartObject() override {
        stack_.emplace_back(std::in_place_type<HashTable>);
        return true;
    }
    bool Key(StringView text) override {
        // The key is copied, as its view dies with the call, and waits on the stack until its
        // value arrives.
        stack_.emplace_back(std::in_place_type<std::wstring>, text.data(), text.size());
        return true;
    }
    bool EndObject(uint32_t) override { return EndContainer(); }
    bool StartArray() override {
        stack_.emplace_back(std::in_place_type<MixedArray>);
        return true;
    }
    bool EndArray(uint32_t) override { return EndContainer(); }

    // Moves the root out, so it can be called once, after a successful parse. A root container is
    // still in its raw form here because EndContainer leaves it on the stack.
    AnyValue TakeResult() {
        if (stack_.size() != 1) ThrowInvalidStructure();
        Entry& root = stack_.front();
        if (auto* value = std::get_if<AnyValue>(&root)) return std::move(*value);
        if (auto* array = std::get_if<MixedArray>(&root)) return AnyValue(std::move(*array));
        if (auto* object = std::get_if<HashTable>(&root)) return AnyValue(std::move(*object));
        ThrowInvalidStructure();
    }

private:
    using Entry = std::variant<AnyValue, MixedArray, HashTable, std::wstring>;

    // Puts a finished value where the top of the stack says: as the root when the stack is empty,
    // as a member when a key is waiting, otherwise at the end of the open array.
    bool Add(AnyValue value) {
        if (stack_.empty()) {
            stack_.emplace_back(std::move(value));
            return true;
        }
        if (auto* key = std::get_if<std::wstring>(&stack_.back())) {
            // The name is moved out before the pop destroys its entry; the object that owns the
            // member then becomes the top.
            std::wstring name = std::move(*key);
            stack_.pop_back();
            HashTable* object = stack_.empty() ? nullptr : std::get_if<HashTable>(&stack_.back());
            if (!object) ThrowInvalidStructure();
            object->Emplace(std::move(name), std::move(value));
            return true;
        }
        auto* array = std::get_if<MixedArray>(&stack_.back());
        if (!array) throw Exception(L"Variant type mismatch");
        array->EmplaceBack(std::move(value));
        return true;
    }

    bool EndContainer() {
        // The root container stays on the stack for TakeResult; anything deeper is folded into its
        // parent.
        if (stack_.size() <= 1) return true;
        AnyValue value;
        if (auto* array = std::get_if<MixedArray>(&stack_.back())) {
            value = AnyValue(std::move(*array));
        } else if (auto* object = std::get_if<HashTable>(&stack_.back())) {
            value = AnyValue(std::move(*object));
        } else {
            ThrowInvalidStructure();
        }
        // Popped before Add, which looks for the parent on top. In {"a":[1]} the stack at the
        // array's end is object, "a", array; after the pop Add finds the key, then the object.
        stack_.pop_back();
        return Add(std::move(value));
    }

    // Path from the root to the innermost open container; a wstring entry is a key whose value has
    // not come yet.
    std::deque<Entry> stack_;
};

}  // namespace

void JsonSAXParse(StringView text, AbstractJsonSAXContentHandler& handler) {
    ParseText(text, handler, BeyondSigned::AsTheirBits);
}

void JsonSAXParse(BinaryStringView bytes, Encoding::Type encoding,
                  AbstractJsonSAXContentHandler& handler) {
    ParseBytes(bytes, encoding, handler, BeyondSigned::AsTheirBits);
}

AnyValue JsonSAXParse(StringView text) {
    AnyValueSAXContentHandler handler;
    ParseText(text, handler, BeyondSigned::Refused);
    // Errors have already thrown from ParseText, so the result is taken from a complete document.
    return handler.TakeResult();
}

AnyValue JsonSAXParse(BinaryStringView bytes, Encoding::Type encoding) {
    AnyValueSAXContentHandler handler;
    ParseBytes(bytes, encoding, handler, BeyondSigned::Refused);
    return handler.TakeResult();
}

}  // namespace ovra::rpc
