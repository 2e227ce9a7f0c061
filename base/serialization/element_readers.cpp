/*
 * Turns one item of incoming data into one element at the back of a typed optional array, and
 * fills the flags and identifier of a hierarchy value. The array overloads differ in route: some
 * read straight into the new element, others go through a long, a double or a text that is then
 * converted. Apart from the Decimal and text-or-null readers, they meet in AppendElement, which
 * checks the item's kind before it touches the target. The hierarchy readers make the same null
 * and scalar checks under their own message, and the identifier reader picks its layout by
 * protocol version.
 */
#include "base/serialization/element_readers.h"

#include "base/serialization/decimal_serialization.h"
#include "base/serialization/object_parse_error.h"
#include "base/text/destringify.h"
#include "base/values/uuid.h"

namespace ovra::detail {

namespace {

constexpr wchar_t kArrayError[] = L"Ошибка при разборе массива скалярных значений";
constexpr wchar_t kHierarchyError[] = L"Ошибка при разборе данных иерархии";

bool IsScalar(const IObjectReader& item) { return item.Type() == IObjectReader::Scalar; }
bool IsNull(const IObjectReader& item) { return item.Type() == IObjectReader::Null; }

// Appends an absent element for a null, else a present one that `read` fills in place.
template <class T, class Read>
void AppendElement(OptArray<T>& target, const IObjectReader& item, Read&& read) {
    // Checked before any push_back, so an object or array item leaves the target as it was.
    if (!IsScalar(item) && !IsNull(item)) ThrowObjectParseError(kArrayError);
    if (IsNull(item)) {
        target.push_back(boost::none);
        return;
    }
    // The optional must hold a value before `read` runs, because dereferencing an absent one is
    // undefined. `read` then writes straight into the stored element.
    target.push_back(T{});
    read(*target.back());
}

template <class T, class Convert>
void AppendFromText(OptArray<T>& target, const IObjectReader& item, Convert&& convert) {
    // The text is read completely before the conversion starts, and whatever `convert` throws
    // passes through unchanged.
    AppendElement(target, item, [&](T& element) {
        std::wstring text;
        item.ReadString(text);
        element = convert(text);
    });
}

template <class T>
void AppendFromLong(OptArray<T>& target, const IObjectReader& item) {
    AppendElement(target, item, [&](T& element) {
        long number = 0;
        item.Read(number);
        // The cast drops the high bits: 70000 is 65536 + 4464, so a short receives 4464.
        element = static_cast<T>(number);
    });
}

template <class T>
void AppendFromDouble(OptArray<T>& target, const IObjectReader& item) {
    AppendElement(target, item, [&](T& element) {
        double number = 0;
        item.Read(number);
        element = static_cast<T>(number);
    });
}

// A null clears a flag that was set earlier, unlike the identifier parts below, which a null
// leaves alone. The value is read into a local first, so a failing read does not change the flag.
void ReadOptionalFlag(boost::optional<bool>& flag, const IObjectReader& item) {
    if (IsNull(item)) {
        flag = boost::none;
        return;
    }
    if (!IsScalar(item)) ThrowObjectParseError(kHierarchyError);
    bool value = false;
    item.Read(value);
    flag = value;
}

void ReadIdNumber(HierarchyValue& value, const IObjectReader& item) {
    if (IsNull(item)) return;
    if (!IsScalar(item)) ThrowObjectParseError(kHierarchyError);
    long number = 0;
    item.Read(number);
    // The identifier is rebuilt whole, so the name it already has is passed along to survive the
    // change of number.
    value.id = ObjectId(value.id.Name(), number);
}

void ReadIdText(HierarchyValue& value, const IObjectReader& item) {
    if (IsNull(item)) return;
    if (!IsScalar(item)) ThrowObjectParseError(kHierarchyError);
    std::wstring name;
    item.Read(name);
    // The mirror of ReadIdNumber: the number read before is carried over and only the name
    // changes.
    value.id = ObjectId(name, value.id.Number());
}

}  // namespace

void ReadScalarArrayElement(OptArray<bool>& target, const IObjectReader& item) {
    AppendElement(target, item, [&](bool& element) { item.Read(element); });
}

void ReadScalarArrayElement(OptArray<short>& target, const IObjectReader& item) {
    AppendFromLong(target, item);
}

void ReadScalarArrayElement(OptArray<int>& target, const IObjectReader& item) {
    AppendFromLong(target, item);
}

void ReadScalarArrayElement(OptArray<long>& target, const IObjectReader& item) {
    AppendElement(target, item, [&](long& element) { item.Read(element); });
}

void ReadScalarArrayElement(OptArray<float>& target, const IObjectReader& item) {
    AppendFromDouble(target, item);
}

void ReadScalarArrayElement(OptArray<double>& target, const IObjectReader& item) {
    AppendElement(target, item, [&](double& element) { item.Read(element); });
}

void ReadScalarArrayElement(OptArray<std::wstring>& target, const IObjectReader& item) {
    AppendElement(target, item, [&](std::wstring& element) { item.ReadString(element); });
}

void ReadScalarArrayElement(OptArray<Date>& target, const IObjectReader& item) {
    AppendFromText(target, item, [](const std::wstring& text) { return Date::FromString(text); });
}

void ReadScalarArrayElement(OptArray<Time>& target, const IObjectReader& item) {
    AppendFromText(target, item, [](const std::wstring& text) { return Time::FromString(text); });
}

void ReadScalarArrayElement(OptArray<DateTime>& target, const IObjectReader& item) {
    AppendFromText(target, item,
                   [](const std::wstring& text) { return DateTime::FromString(text); });
}

void ReadScalarArrayElement(OptArray<TimeInterval>& target, const IObjectReader& item) {
    AppendFromText(target, item,
                   [](const std::wstring& text) { return TimeInterval::FromString(text); });
}

void ReadScalarArrayElement(OptArray<boost::uuids::uuid>& target, const IObjectReader& item) {
    AppendFromText(target, item, [](const std::wstring& text) {
        // The wrapper decides which error a malformed UUID gives; the tests expect
        // DeStringifyError for the text "nope".
        return WithDeStringifyErrors([&] { return UUIDFromString(text); });
    });
}

// Repeats the steps of AppendElement because the new element has to start as a Decimal built with
// an explicit precision, where AppendElement would push T{}. The format may be null, in which case
// the text keeps its digits: "1.005" stays 1.005, while a format of precision 2 makes it 1.01.
void ReadScalarArrayElement(OptArray<Decimal>& target, const IObjectReader& item,
                            const IFldFormat* format) {
    if (!IsScalar(item) && !IsNull(item)) ThrowObjectParseError(kArrayError);
    if (IsNull(item)) {
        target.push_back(boost::none);
        return;
    }
    target.push_back(Decimal(static_cast<Decimal::DecimalPrecision>(2)));
    ReadDecimalAsString(*target.back(), item, format);
}

// The target holds plain strings and has no absent state, so a null item and a scalar with the
// text "null" give the same element. The text is read before it is appended, so a failing read
// adds nothing.
void ReadTextArrayElementOrNull(std::vector<std::wstring>& target, const IObjectReader& item) {
    if (IsNull(item)) {
        target.push_back(L"null");
        return;
    }
    if (!IsScalar(item)) ThrowObjectParseError(kArrayError);
    std::wstring text;
    item.ReadString(text);
    target.push_back(std::move(text));
}

void ReadHierarchyNodeFlag(HierarchyValue& value, const IObjectReader& item) {
    ReadOptionalFlag(value.node, item);
}

void ReadHierarchyHasChildrenFlag(HierarchyValue& value, const IObjectReader& item) {
    ReadOptionalFlag(value.hasChildren, item);
}

void ReadHierarchyId(HierarchyValue& value, const IObjectReader& item) {
    switch (item.ProtocolVersion()) {
        case 1:
            ReadIdNumber(value, item);
            return;
        case 2:
            if (item.Type() != IObjectReader::Array) ThrowObjectParseError(kHierarchyError);
            // Number first, then text, each keeping the other part: [7, "doc"] gives number 7 with
            // the old name, then "doc" with number 7. A null part changes nothing.
            item.ApplyTo(0ul, [&](const IObjectReader& number) { ReadIdNumber(value, number); });
            // The text is optional: [7] sets the number and leaves the name alone.
            if (item.HasChildItem(1))
                item.ApplyTo(1ul, [&](const IObjectReader& text) { ReadIdText(value, text); });
            return;
        // Versions below 1 end here as well, so 0 gets the same message as 3.
        default:
            ThrowObjectParseError(
                L"Тип 'Иерархия' поддерживается только на версии протокола <= 2 ");
    }
}

}  // namespace ovra::detail
