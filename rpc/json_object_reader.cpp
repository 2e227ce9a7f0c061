/*
 * Parses JSON text in place with RapidJSON and serves the resulting nodes through typed reads,
 * member lookups and iteration. A root reader owns both the text and the document, while child
 * readers hold a bare pointer to a node plus a pointer to the noted number texts, so a child must
 * not outlive its root. Construction parses first and only then points the root at its document;
 * the protocol version is settled after that from the document or the caller's argument. Lookups
 * funnel through one member search, and iteration hands each callback a temporary child reader.
 * Failed reads surface as InvalidParams, failed parses as ParseError.
 */
#include "rpc/json_object_reader.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <sstream>
#include <utility>

#include "base/text/format.h"
#include "base/text/shortest_floating.h"
#include "base/text/stringify.h"
#include "base/values/base64.h"
#include "base/values/rpc_file.h"
#include "rpc/json_rapidjson.h"
#include "rpc/memory_buffer.h"
#include "rpc/rpc_errors.h"

namespace ovra::rpc {

namespace {

using detail::AsJsonValue;
using detail::JsonValue;

// Being [[noreturn]], it lets callers use it as the last branch of a read or as a guard, with the
// code after the guard free to assume that the check held.
[[noreturn]] void Fail(const wchar_t* message) { throw InvalidParams(message); }

// The view borrows the node's characters and takes the length from the node, so it copies nothing
// and is good only as long as the parsed text. It serves for string values as well as member
// names.
StringView NameOf(const JsonValue& name) {
    return StringView(name.GetString(), name.GetStringLength());
}

// Linear scan in document order, so the first of duplicate names wins: {"a":1,"a":2} yields 1 for
// "a". A value that is not an object gives null, the same as an absent name, which lets callers
// handle both in one check.
const JsonValue* FindMemberValue(const JsonValue& value, const StringView& name) {
    if (!value.IsObject()) return nullptr;
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        // Lengths are compared first, so the memory comparison stays within both names. The match
        // is exact and case-sensitive.
        if (it->name.GetStringLength() == name.size() &&
            std::wmemcmp(it->name.GetString(), name.data(), name.size()) == 0)
            return &it->value;
    }
    return nullptr;
}

// wcstoll / wcstoull over the whole string: anything after the number is a failure.
template <class T, class Convert>
bool ReadWholeNumber(const JsonValue& value, T& result, Convert convert) {
    // Conversion runs up to the terminator that in-place parsing leaves after each string. For "12
    // " it stops after two characters of three and the read is refused; for "" it stops at once at
    // length 0, which counts as whole and gives 0. The result is written only on success.
    const wchar_t* text = value.GetString();
    wchar_t* end = nullptr;
    const T number = convert(text, &end, 10);
    if (end != text + value.GetStringLength()) return false;
    result = number;
    return true;
}

}  // namespace

// Booleans, numbers and strings fall through to Scalar; null is a kind of its own and not a
// scalar.
int JsonObjectReader::Type() const {
    const JsonValue& v = AsJsonValue(value_);
    if (v.IsObject()) return Object;
    if (v.IsArray()) return Array;
    if (v.IsNull()) return Null;
    return Scalar;
}

int JsonObjectReader::ScalarType() const {
    const JsonValue& v = AsJsonValue(value_);
    if (v.IsBool()) return Bool;
    // Must precede the IsNumber test, which is true for integers too. 18446744073709551615 still
    // fits here, while 18446744073709551616 and 1.0 are held as doubles and go on to the next
    // line.
    if (v.IsInt64() || v.IsUint64()) return Integer;
    if (v.IsNumber()) return Double;
    if (v.IsString()) return String;
    return NoScalar;
}

// Strict read: null becomes an empty string, and numbers and booleans are refused. ReadString is
// the one that turns those into text.
void JsonObjectReader::Read(std::wstring& value) const {
    const JsonValue& v = AsJsonValue(value_);
    if (v.IsString()) {
        value.assign(v.GetString(), v.GetStringLength());
    } else if (v.IsNull()) {
        value.clear();
    } else {
        Fail(L"Тип не преобразуется к string");
    }
}

void JsonObjectReader::Read(long& value) const {
    const JsonValue& v = AsJsonValue(value_);
    // Holds for any integer within the signed range, whatever its sign. 18446744073709551615 is an
    // integer but does not fit, and 1.0 is a double, so both end in the failure below.
    if (v.IsInt64()) {
        value = v.GetInt64();
        return;
    }
    if (v.IsString() && ReadWholeNumber(v, value, std::wcstoll)) return;
    Fail(L"Тип не преобразуется к Int64");
}

void JsonObjectReader::Read(unsigned long& value) const {
    const JsonValue& v = AsJsonValue(value_);
    // True for non-negative integers only, so the number -1 is refused.
    if (v.IsUint64()) {
        value = v.GetUint64();
        return;
    }
    if (v.IsString() && ReadWholeNumber(v, value, std::wcstoull)) return;
    Fail(L"Тип не преобразуется к UInt64");
}

void JsonObjectReader::Read(double& value) const {
    const JsonValue& v = AsJsonValue(value_);
    // Unlike the integer reads, this one does not accept a number inside a string: "1.5" in quotes
    // fails.
    if (!v.IsNumber()) Fail(L"Тип не преобразуется к double");
    // GetDouble also converts integers, so 3 reads as 3.0.
    value = v.GetDouble();
    // "-0", the integer 0 to an integer read, is negative zero to a double read.
    if (value == 0 && !v.IsDouble() && numbers_ && !numbers_->Find(v).empty()) value = -0.0;
}

void JsonObjectReader::Read(bool& value) const {
    const JsonValue& v = AsJsonValue(value_);
    if (v.IsBool()) {
        value = v.GetBool();
        return;
    }
    if (v.IsString()) {
        // Only the exact lower-case words count; "TRUE" fails.
        const StringView text = NameOf(v);
        if (text == StringView(L"true")) {
            value = true;
            return;
        }
        if (text == StringView(L"false")) {
            value = false;
            return;
        }
    }
    Fail(L"Тип не преобразуется к bool");
}

void JsonObjectReader::Read(std::ostream& value) const {
    const JsonValue& v = AsJsonValue(value_);
    // Null stands for empty content: the stream is left as it is.
    if (v.IsNull()) return;
    if (!v.IsString()) Fail(L"Reading error: data is not serialized properly");
    try {
        Base64ToBin(value, v.GetString(), v.GetStringLength());
    } catch (const Base64Exception& e) {
        // Translates the decoder's exception, so that callers of the readers meet bad content as
        // InvalidParams.
        throw InvalidParams(e.ErrorMessageSafe(), L"Ошибка декодирования Base64");
    }
}

// Reads the content first and the descriptive members afterwards. The content member must be
// present, though it may be null; the others are optional.
void JsonObjectReader::Read(RpcFile& value) const {
    const JsonValue& v = AsJsonValue(value_);
    const JsonValue* data = FindMemberValue(v, L"Данные");
    if (!data) Fail(L"Reading error: file is not an object or it doesn't contain \"Данные\" field");
    // Null content keeps this stream empty and the size 0, which still gives the file a stream.
    // "YWJj" would put the three bytes "abc" in it.
    auto stream = std::make_shared<std::stringstream>();
    unsigned long size = 0;
    if (data->IsString()) {
        try {
            size = Base64ToBin(*stream, data->GetString(), data->GetStringLength());
        } catch (const Base64Exception& e) {
            throw InvalidParams(e.ErrorMessageSafe(), L"Base64 decoding error");
        }
    } else if (!data->IsNull()) {
        Fail(L"Reading error: data is not serialized properly");
    }
    // Comes after every check that can throw here, so a missing or undecodable content leaves the
    // caller's file unchanged.
    value.SetStream(stream, size);
    // Gives null for a member that is absent or not a string, and the matching setter is then
    // skipped, so the file keeps what it had for that property.
    const auto text = [&](const wchar_t* name) -> const wchar_t* {
        const JsonValue* member = FindMemberValue(v, name);
        return member && member->IsString() ? member->GetString() : nullptr;
    };
    if (const wchar_t* id = text(L"Ид")) value.SetId(id);
    if (const wchar_t* name = text(L"ИмяФайла")) value.SetName(name);
    if (const wchar_t* type = text(L"ContentType")) value.SetContentType(type);
    if (const wchar_t* disposition = text(L"ContentDisposition"))
        value.SetContentDisposition(disposition);
}

// Lenient counterpart of the string read: booleans and null become their JSON words, and numbers
// become digits. Objects and arrays are refused.
void JsonObjectReader::ReadString(std::wstring& value) const {
    const JsonValue& v = AsJsonValue(value_);
    if (v.IsString()) {
        value.assign(v.GetString(), v.GetStringLength());
        return;
    }
    if (v.IsBool()) {
        value = v.GetBool() ? L"true" : L"false";
        return;
    }
    if (v.IsNull()) {
        value = L"null";
        return;
    }
    if (!v.IsNumber()) Fail(L"Тип не преобразовывается в строку");
    // The document's own digits, all of them: a decimal or money amount reads back exactly,
    // and "-0" keeps its sign. A double that gives its text back has none kept and is written
    // anew.
    if (const std::wstring_view text = numbers_ ? numbers_->Find(v) : std::wstring_view();
        !text.empty()) {
        value.assign(text);
        return;
    }
    // Reached when no text was kept for the double, or when the reader was made without number
    // texts. The local buffer holds the newly written digits until they are copied into the
    // result.
    if (v.IsDouble()) {
        wchar_t own[ovra::detail::kShortestFloatingMax];
        value.assign(own, detail::NumberTexts::OwnText(v.GetDouble(), own));
        return;
    }
    value.clear();
    StlContainerAllocator<std::wstring> out(value);
    // The signed branch covers negatives and anything up to the signed maximum. What remains is
    // larger, such as 18446744073709551615, and needs the unsigned conversion to come out right.
    if (v.IsInt64()) {
        Stringify<long>::ToString(out, static_cast<long>(v.GetInt64()));
    } else {
        Stringify<unsigned long>::ToString(out, static_cast<unsigned long>(v.GetUint64()));
    }
}

bool JsonObjectReader::HasMember(const StringView& name) const {
    return FindMemberValue(AsJsonValue(value_), name) != nullptr;
}

// Indexes apply to arrays alone: an object answers false here even though NumberOfChildItems
// counts its members.
bool JsonObjectReader::HasChildItem(unsigned long index) const {
    const JsonValue& v = AsJsonValue(value_);
    return v.IsArray() && index < v.Size();
}

// Duplicate names are counted separately: {"a":1,"a":2,"b":3} has three items.
unsigned long JsonObjectReader::NumberOfChildItems() const {
    const JsonValue& v = AsJsonValue(value_);
    if (v.IsObject()) return v.MemberCount();
    if (v.IsArray()) return v.Size();
    return 0;
}

// The copy stands on the same node of the same document, so it too depends on the root reader
// staying alive.
std::unique_ptr<IObjectReader> JsonObjectReader::Clone() const {
    auto copy = std::make_unique<JsonObjectReader>(value_, protocol_, numbers_);
    // The constructor does not take the context, so it has to be carried over by hand.
    copy->context_ = context_;
    return copy;
}

// Members come with their name and array elements with none, in document order. Scalars and null
// are refused.
void JsonObjectReader::DoIterateAll(const ChildFunction& function) const {
    const JsonValue& v = AsJsonValue(value_);
    if (v.IsObject()) {
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            const StringView name = NameOf(it->name);
            // The child reader exists just for the duration of the callback; a callback that wants
            // to keep it has to clone it.
            ApplyToChildReader(
                ItemFunction([&](const IObjectReader& child) { function(name, child); }),
                &it->value);
        }
    } else if (v.IsArray()) {
        for (const JsonValue& item : v.GetArray()) {
            ApplyToChildReader(
                ItemFunction([&](const IObjectReader& child) { function(boost::none, child); }),
                &item);
        }
    } else {
        Fail(L"The value is neither an object nor an array.");
    }
}

void JsonObjectReader::DoIterateObject(const MemberFunction& function) const {
    const JsonValue& v = AsJsonValue(value_);
    if (!v.IsObject()) Fail(L"The value is not an object.");
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        const StringView name = NameOf(it->name);
        ApplyToChildReader(ItemFunction([&](const IObjectReader& child) { function(name, child); }),
                           &it->value);
    }
}

void JsonObjectReader::DoIterateArray(const ItemFunction& function) const {
    const JsonValue& v = AsJsonValue(value_);
    if (!v.IsArray()) Fail(L"The value is not an array.");
    for (const JsonValue& item : v.GetArray()) ApplyToChildReader(function, &item);
}

// The search throws for a missing name before the function is called.
void JsonObjectReader::DoApplyTo(const StringView& name, const ItemFunction& function) const {
    ApplyToChildReader(function, FindMember(name));
}

void JsonObjectReader::DoApplyTo(unsigned long index, const ItemFunction& function) const {
    const JsonValue& v = AsJsonValue(value_);
    if (!v.IsArray()) Fail(L"Объект не является массивом");
    // RapidJSON's index operator merely asserts its bounds, so the check has to come first. It
    // also ensures that the cast below loses nothing, as the array's size is itself a SizeType.
    if (index >= v.Size())
        throw InvalidParams(L"В json-массиве нет элемента с индексом ", std::to_wstring(index));
    ApplyToChildReader(function, &v[static_cast<rapidjson::SizeType>(index)]);
}

std::unique_ptr<IObjectReader> JsonObjectReader::DoGetMember(const StringView& name) const {
    return CreateChildReader(FindMember(name));
}

// Heap-allocated child for callers that keep the reader. A subclass that wants its own kind of
// children has to override this and ApplyToChildReader, since lookups use one and iteration the
// other.
std::unique_ptr<IObjectReader> JsonObjectReader::CreateChildReader(const void* value) const {
    return std::make_unique<JsonObjectReader>(value, protocol_, numbers_);
}

// The child lives on the stack, which spares an allocation per item during iteration.
void JsonObjectReader::ApplyToChildReader(const ItemFunction& function, const void* value) const {
    const JsonObjectReader child(value, protocol_, numbers_);
    function(child);
}

const void* JsonObjectReader::FindMember(const StringView& name) const {
    const JsonValue* member = FindMemberValue(AsJsonValue(value_), name);
    if (!member) throw InvalidParams(L"В объекте нет поля " + name.to_string());
    return member;
}

namespace detail {

namespace {

using InPlaceStream = rapidjson::GenericInsituStringStream<JsonEncoding>;

// Builds the document and notes where the text of each of its doubles and zeros is.
class NumberNotingHandler : public DepthLimitedHandler<JsonDocumentBase, wchar_t> {
public:
    // Holds references to the stream and the number texts, so it must not outlive the parse that
    // created it.
    NumberNotingHandler(JsonDocumentBase& document, InPlaceStream& stream, const wchar_t* text,
                        NumberTexts& numbers)
        : DepthLimitedHandler(document), stream_(stream), text_(text), numbers_(numbers) {}

    // Note receives the stream's present place in the text along with the parsed value, and the
    // double it returns is the one stored in the document.
    bool Double(double d) {
        return DepthLimitedHandler::Double(numbers_.Note(text_, text_ + stream_.Tell(), d));
    }
    // Zeros come as Int for "-0" and as Uint for "0".
    bool Int(int i) {
        // Other integers need no note, as they can be written back from their value. A zero
        // cannot: the integer 0 has lost its sign, and a kept text is what later makes a double
        // read give -0.0.
        if (i == 0) numbers_.NoteZero(text_, text_ + stream_.Tell(), true);
        return DepthLimitedHandler::Int(i);
    }
    bool Uint(unsigned u) {
        if (u == 0) numbers_.NoteZero(text_, text_ + stream_.Tell(), false);
        return DepthLimitedHandler::Uint(u);
    }

private:
    InPlaceStream& stream_;
    const wchar_t* text_;
    NumberTexts& numbers_;
};

}  // namespace

// The text must be NUL-terminated and writable, and must outlive the document: strings are
// unescaped inside it and the nodes point there.
void ParseInPlace(JsonDocument& document, wchar_t* text) {
    InPlaceStream stream(text);
    rapidjson::GenericReader<JsonEncoding, JsonEncoding> reader;
    document.numbers = NumberTexts();
    // RapidJSON's quick rounding; NumberTexts corrects the doubles that it may miss.
    auto generate = [&](JsonDocumentBase& handler) {
        NumberNotingHandler noting(handler, stream, text, document.numbers);
        // Tells Populate whether parsing succeeded; the root value is taken over only then.
        return !reader.Parse<rapidjson::kParseInsituFlag>(stream, noting).IsError();
    };
    document.Populate(generate);
    // Populate does not report failure itself, so the reader's own state is asked.
    if (reader.HasParseError()) {
        const unsigned long offset = reader.GetErrorOffset();
        throw ParseError(Format(L"Parse error (offset %1%): %2%", offset,
                                ParseErrorText(reader.GetParseErrorCode())),
                         offset);
    }
    // Has to follow Populate: while parsing, values sit on the document's stack, and only
    // afterwards are the nodes where readers will find them.
    document.numbers.Attach(document);
}

// A root that is not an object has no such member and gives false, as do kinds other than integer
// and string, such as 4.0, true or null.
bool ReadDocumentProtocol(JsonObjectReader& reader) {
    const JsonValue* protocol = FindMemberValue(AsJsonValue(reader.Value()), L"protocol");
    if (!protocol) return false;
    // An integer is taken as it stands, negative ones included; the sign check below concerns
    // strings.
    if (protocol->IsInt()) {
        reader.SetProtocolVersion(protocol->GetInt());
        return true;
    }
    if (!protocol->IsString()) return false;
    const wchar_t* text = protocol->GetString();
    wchar_t* end = nullptr;
    // wcstol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise be mistaken for a new one.
    errno = 0;
    const long number = std::wcstol(text, &end, 10);
    const int version = static_cast<int>(number);
    // end == text means that no digits were found, as in "x". Text after the digits is accepted,
    // so " 7x" gives 7.
    if (errno == ERANGE || end == text || version < 0)
        throw ParseError(L"Invalid procotol argument type!");
    reader.SetProtocolVersion(version);
    return true;
}

}  // namespace detail

// The base starts without a node because the document does not exist until the members are built.
RootJsonObjectReader::RootJsonObjectReader(std::wstring&& text)
    : JsonObjectReader(nullptr, 1),
      document_(std::make_unique<detail::JsonDocument>()),
      text_(std::move(text)) {
    // Parses the member, not the argument: the nodes will point into this very storage.
    detail::ParseInPlace(*document_, text_.data());
    // The cast to JsonValue comes before the conversion to void*, because AsJsonValue turns the
    // pointer back into that type and not into a document.
    SetValue(static_cast<const detail::JsonValue*>(document_.get()));
    SetNumberTexts(&document_->numbers);
}

RootJsonObjectReader::RootJsonObjectReader(std::unique_ptr<MemoryBuffer> buffer)
    : JsonObjectReader(nullptr, 1),
      document_(std::make_unique<detail::JsonDocument>()),
      buffer_(std::move(buffer)) {
    // A missing buffer, or one too small for a single character, is turned into an empty text,
    // which then fails as an empty document with a ParseError.
    if (!buffer_) buffer_ = std::make_unique<MemoryBuffer>();
    if (buffer_->Size() < sizeof(wchar_t)) {
        buffer_->Resize(sizeof(wchar_t));
        *static_cast<wchar_t*>(buffer_->Data()) = L'\0';
    }
    detail::ParseInPlace(*document_, static_cast<wchar_t*>(buffer_->Data()));
    SetValue(static_cast<const detail::JsonValue*>(document_.get()));
    SetNumberTexts(&document_->numbers);
}

RootJsonObjectReader::~RootJsonObjectReader() = default;

// The root is the sole owner of its document and text, so there is nothing a second root could
// stand on. Readers of child values can be cloned.
std::unique_ptr<IObjectReader> RootJsonObjectReader::Clone() const {
    throw InvalidParams(L"RootJsonObjectReader can not be cloned");
}

IObjectReader* JsonParse(std::wstring&& text, int protocol) {
    // A moved-from string has an unspecified value, so the argument is cleared explicitly, and
    // before parsing, which may throw.
    std::wstring own(std::move(text));
    text.clear();
    auto reader = std::make_unique<RootJsonObjectReader>(std::move(own));
    // The document's own version wins. With neither a usable member nor a non-zero argument, the
    // constructor's version 1 stays.
    if (!detail::ReadDocumentProtocol(*reader) && protocol != 0)
        reader->SetProtocolVersion(protocol);
    return reader.release();
}

}  // namespace ovra::rpc
