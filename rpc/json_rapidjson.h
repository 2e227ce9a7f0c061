// Library-internal adapter over RapidJSON shared by the JSON readers: the wide document
// types, input streams that end at the end of a view or at the first NUL, the nesting
// limit and the English error texts. Not part of the public headers.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/values/any_value.h"

namespace ovra::rpc::detail {

using JsonEncoding = rapidjson::UTF32<wchar_t>;
using JsonValue = rapidjson::GenericValue<JsonEncoding>;
using JsonDocumentBase = rapidjson::GenericDocument<JsonEncoding>;

// The texts of the numbers that a document holds as doubles, where the double does not give
// its text back. A double keeps 15 to 17 significant digits, a money amount or a decimal may
// have more, and "1.50" or "1E2" is a form of its own: read as text, such a number gives its
// own digits, not those of the double. Every other double reads as its own text (OwnText),
// which is what the writers write, so a document of ordinary doubles keeps no text at all.
// Also kept: "-0", an integer zero that a double read takes as negative zero.
class NumberTexts {
public:
    // The text that the double gives back: its shortest exact digits, with ".0" after a
    // whole number below 1e15 (the JSON writers' form). At most kShortestFloatingMax
    // characters.
    static std::size_t OwnText(double value, wchar_t* out);

    // Notes the number that the parser has just read as `value`, in the order of the parse:
    // `at` is where the parser's stream stands in the text that starts at `text`. Returns the
    // double for the document to hold: the nearest one to the text, where the parser's quick
    // rounding may miss it by a unit in the last place.
    double Note(const wchar_t* text, const wchar_t* at, double value);
    // Notes an integer zero that the parser has just read, "-0" when `negative`, in the same
    // order.
    void NoteZero(const wchar_t* text, const wchar_t* at, bool negative);
    // Pairs the kept texts with the doubles under `root`, in document order, which is the
    // order of the parse; call it once the document is whole.
    void Attach(const JsonValue& root);
    // The kept text of a double or zero integer of the document; empty when the double gives
    // its text back, for "0" (or the document was changed after the parse and the value is not
    // the noted one).
    std::wstring_view Find(const JsonValue& value) const;

    // Runs `change`, which may move the members of `object` (RapidJSON's RemoveMember moves
    // the last member into the gap, AddMember may move them all), and keeps the texts of the
    // members' own doubles with their members. Texts of members the change removes are
    // dropped.
    template <class Change>
    void ChangeMembers(const JsonValue& object, Change&& change) {
        const std::vector<Held> held = Hold(object);
        change();
        Rebind(object, held);
    }

private:
    struct Entry {
        union {
            // Until Attach: the number of noted numbers that the parse read before this one.
            std::size_t ordinal;
            // From Attach on: the double; null for one that a change removed.
            const JsonValue* value;
        };
        double number;
        const wchar_t* text;
        std::size_t length;
    };
    // A member whose double has a kept text, known by its name's characters, which lie in
    // the parsed text and so stay where they are while the member moves.
    struct Held {
        const wchar_t* name;
        std::size_t entry;
    };
    std::vector<Held> Hold(const JsonValue& object) const;
    void Rebind(const JsonValue& object, const std::vector<Held>& held);
    void Sort();

    std::vector<Entry> entries_;
    std::size_t noted_ = 0;
};

// The parsed document of a root reader and the texts of its doubles, which point into the
// text it was parsed from in place.
struct JsonDocument : JsonDocumentBase {
    NumberTexts numbers;
};

inline const JsonValue& AsJsonValue(const void* value) {
    return *static_cast<const JsonValue*>(value);
}

// Outside JSON nested deeper than this is refused, so that a hostile document cannot
// exhaust the stack of the recursive reader (the same limit as the base library's JSON).
inline constexpr unsigned kMaxJsonNesting = kMaxValueNestingDepth;

// Forwards every event to the inner handler and stops the parse (a handler error) when
// containers nest deeper than kMaxJsonNesting.
template <class Handler, class Ch>
class DepthLimitedHandler {
public:
    explicit DepthLimitedHandler(Handler& inner) : inner_(inner) {}

    bool Null() { return inner_.Null(); }
    bool Bool(bool b) { return inner_.Bool(b); }
    bool Int(int i) { return inner_.Int(i); }
    bool Uint(unsigned u) { return inner_.Uint(u); }
    bool Int64(int64_t i) { return inner_.Int64(i); }
    bool Uint64(uint64_t u) { return inner_.Uint64(u); }
    bool Double(double d) { return inner_.Double(d); }
    bool RawNumber(const Ch* str, rapidjson::SizeType length, bool copy) {
        return inner_.RawNumber(str, length, copy);
    }
    bool String(const Ch* str, rapidjson::SizeType length, bool copy) {
        return inner_.String(str, length, copy);
    }
    bool Key(const Ch* str, rapidjson::SizeType length, bool copy) {
        return inner_.Key(str, length, copy);
    }
    bool StartObject() { return ++depth_ <= kMaxJsonNesting && inner_.StartObject(); }
    bool EndObject(rapidjson::SizeType count) {
        --depth_;
        return inner_.EndObject(count);
    }
    bool StartArray() { return ++depth_ <= kMaxJsonNesting && inner_.StartArray(); }
    bool EndArray(rapidjson::SizeType count) {
        --depth_;
        return inner_.EndArray(count);
    }

private:
    Handler& inner_;
    unsigned depth_ = 0;
};

// A read-only stream over `size` units that also ends at the first NUL.
template <class Encoding>
class ViewStream {
public:
    using Ch = typename Encoding::Ch;

    ViewStream(const Ch* data, std::size_t size)
        : begin_(data), current_(data), end_(data + size) {}

    Ch Peek() const { return current_ < end_ ? *current_ : Ch(0); }
    Ch Take() { return current_ < end_ ? *current_++ : Ch(0); }
    std::size_t Tell() const { return static_cast<std::size_t>(current_ - begin_); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    const Ch* begin_;
    const Ch* current_;
    const Ch* end_;
};

// RapidJSON's English text of the code, widened. The root-not-singular text keeps the
// wording that peers of this library have always received.
inline std::wstring ParseErrorText(rapidjson::ParseErrorCode code) {
    if (code == rapidjson::kParseErrorDocumentRootNotSingular)
        return L"The document root must not follow by other values.";
    const char* text = rapidjson::GetParseError_En(code);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// Whether the character may be part of a number's text.
template <class Ch>
constexpr bool IsNumberCharacter(Ch c) {
    return (c >= Ch('0') && c <= Ch('9')) || c == Ch('-') || c == Ch('+') || c == Ch('.') ||
           c == Ch('e') || c == Ch('E');
}

// The start of the number whose text ends just before `end`, in the text that starts at
// `text`.
template <class Ch>
const Ch* NumberStart(const Ch* text, const Ch* end) {
    while (end > text && IsNumberCharacter(end[-1])) --end;
    return end;
}

// The double nearest to a number's text of `length` characters, as std::from_chars reads it,
// whatever the number of its digits: RapidJSON's quick rounding misses it by a unit in the last
// place for some texts of 16 digits or more, and by more for long ones. A text whose value
// lies below the least double reads as a zero of its sign; one beyond the largest double keeps
// `parsed`, the parser's own reading, which the parser let pass.
double NearestDouble(const wchar_t* text, std::size_t length, double parsed);
double NearestDouble(const char* text, std::size_t length, double parsed);

// Parses the NUL-terminated text in place into the document; throws ParseError
// "Parse error (offset %1%): %2%" with the offset in characters.
void ParseInPlace(JsonDocument& document, wchar_t* text);

}  // namespace ovra::rpc::detail
