/*
 * Converts object identifiers to and from their comma-separated text and moves them through wide
 * and byte streams. The output operators build the text through Stringify, and the input operators
 * share one parser that splits at the first comma. They add an error wrapper around that parser,
 * which a direct DeStringify call does not have.
 */
#include "base/values/object_id.h"

#include <istream>
#include <ostream>

#include "base/text/encoding.h"

namespace ovra {
namespace {

ObjectId ParseObjectId(const StringView& text) {
    const uint64_t comma = text.find(L",");
    const StringView head = comma == StringView::npos ? text : text.left(comma);
    boost::optional<long> number;
    // The match is exact and case-sensitive, so "Null" goes on to the integer reader and is
    // refused there.
    if (!(head.size() == 4 && head.to_string() == L"null"))
        number = DeStringify<long>::FromString(head);
    std::wstring name;
    // For "7," the name is empty, the same as having no comma, so the value is written back as
    // "7".
    if (comma != StringView::npos) name = text.substr(comma + 1).to_string();
    return ObjectId(name, number);
}

std::wstring ObjectIdText(const ObjectId& value) {
    std::wstring text;
    Stringify<ObjectId>::ToString(StlContainerAllocator<std::wstring>(text), value);
    return text;
}

ObjectId WrappedParse(const StringView& text) {
    return detail::WithDeStringifyErrors([&] { return ParseObjectId(text); });
}

}  // namespace

void Stringify<ObjectId, void>::ToString(const Allocator<wchar_t>& out, const ObjectId& value) {
    std::wstring text = value.Number() ? std::to_wstring(*value.Number()) : L"null";
    if (!value.Name().empty()) text += L"," + value.Name();
    detail::WriteText(out, text.data(), text.size());
}

ObjectId DeStringify<ObjectId, void>::FromString(const StringView& text) {
    return ParseObjectId(text);
}

std::wostream& operator<<(std::wostream& out, const ObjectId& value) {
    return out << ObjectIdText(value);
}

std::wistream& operator>>(std::wistream& in, ObjectId& value) {
    std::wstring word;
    in >> word;
    value = WrappedParse(StringView(word));
    return in;
}

std::ostream& operator<<(std::ostream& out, const ObjectId& value) {
    const std::wstring text = ObjectIdText(value);
    return out << EncodeString<Encoding::Windows1251>(text.data(), text.size(),
                                                      ExceptionThrowPolicy());
}

std::istream& operator>>(std::istream& in, ObjectId& value) {
    std::string word;
    in >> word;
    // A byte outside ASCII throws here, before the parse, and `value` is still unchanged.
    const std::wstring text =
        DecodeString<Encoding::ASCII>(word.data(), word.size(), ExceptionThrowPolicy());
    value = WrappedParse(StringView(text));
    return in;
}

}  // namespace ovra
