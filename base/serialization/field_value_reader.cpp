/*
 * Fills a record field from a node of an object reader, choosing the conversion by the number of
 * the field's type. Serialization<IField>::Read settles null itself and hands every other node to
 * ReadByType, which reads scalars directly and sends flags, files and most arrays to helpers. Each
 * value is built in a local and given to field.Set once it is complete, so a conversion that
 * throws before then has not touched the field. An Exception from the dispatch is thrown again
 * with the field's name in front, which lets errors of nested fields build up a path.
 */
#include <boost/uuid/uuid.hpp>

#include "base/records/fld_format.h"
#include "base/serialization/date_time_serialization.h"
#include "base/serialization/decimal_serialization.h"
#include "base/serialization/dynamic_value_serialization.h"
#include "base/serialization/field_serialization.h"
#include "base/serialization/flags_serialization.h"
#include "base/serialization/object_id_serialization.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/plain_value_serialization.h"
#include "base/serialization/reservable_items.h"
#include "base/serialization/type_system_error.h"
#include "base/text/format.h"
#include "base/values/base64.h"
#include "base/values/rpc_file.h"

namespace ovra {

namespace {

std::wstring ReadItemText(const IObjectReader& reader) {
    std::wstring text;
    reader.Read(text);
    return text;
}

// The reader's own form of T where it offers one, else the built-in way.
template <class T, class Builtin>
void ReadIntoWithCustom(const IObjectReader& reader, T& value, Builtin&& builtin) {
    if (auto* custom = reader.TryGetCustomReader<T>())
        custom->ReadObject(value);
    else
        builtin(value);
}

// Gives the type as its number, such as "52", and never returns, so the default branch of
// ReadByType cannot leave a field silently unread.
[[noreturn]] void ThrowUnknownFieldType(FieldType type) {
    detail::ThrowObjectParseError(
        -1, StringView(Format(L"Во время разбора записи из JSON произошла ошибка: неизвестный тип "
                              L"поля \"%1%\"",
                              std::to_wstring(static_cast<int>(type)))));
}

[[noreturn]] void ThrowFlagCountExceeded(std::size_t flags, unsigned long children) {
    detail::ThrowTypeSystemError(Format(
        L"Число флагов в формате поля \"%1%\" не совпадает с числом полученных флагов \"%2%\"",
        std::to_wstring(flags), std::to_wstring(children)));
}

// With a dictionary, children are matched to its entries by position, and the entry's key is the
// flag number: for keys 1, 4 and 6, two children set flags 1 and 4 and leave 6 unset. Without one,
// the child's position is itself the flag number.
void ReadFieldFlags(const IObjectReader& reader, IField& field) {
    TriFlags flags;
    if (field.HasFormat() && !field.Format().Dictionary().Empty()) {
        const FieldDictionary& dictionary = field.Format().Dictionary();
        const unsigned long children = reader.NumberOfChildItems();
        // Must come before the iteration, which advances entry once per child and would run past
        // the dictionary's end if there were more children than entries. Fewer children are
        // accepted.
        if (dictionary.Size() < children) ThrowFlagCountExceeded(dictionary.Size(), children);
        auto entry = dictionary.begin();
        // The child's name is ignored, so the members of an object count by their order alone.
        reader.IterateAll([&](boost::optional<StringView>, const IObjectReader& child) {
            flags.SetFlag(static_cast<unsigned long>(entry->first),
                          detail::ReadTriFlagValue(child));
            ++entry;
        });
    } else {
        ReadIntoWithCustom(reader, flags, [&](TriFlags& target) {
            unsigned long index = 0;
            reader.IterateAll([&](boost::optional<StringView>, const IObjectReader& child) {
                target.SetFlag(index++, detail::ReadTriFlagValue(child));
            });
        });
    }
    field.Set(flags);
}

// An object or a file scalar is read by the reader's own RpcFile form; anything else is taken as
// Base64 text of the file's bytes.
void ReadFieldRpcFile(const IObjectReader& reader, IField& field) {
    RpcFile file;
    if (reader.Type() == IObjectReader::Object ||
        (reader.Type() == IObjectReader::Scalar && reader.ScalarType() == IObjectReader::File)) {
        reader.Read(file);
    } else {
        const std::string bytes = Base64ToStr(ReadItemText(reader));
        file.FromBytes(BinaryStringView(bytes.data(), bytes.size()));
    }
    field.Set(std::move(file));
}

// One element appended absent, then filled unless the child is null.
template <class T, class ReadElement>
void ReadOptArrayElement(OptArray<T>& array, const IObjectReader& child, ReadElement&& read) {
    // The slot is appended first so that the custom reader can fill it in place and a null child
    // needs no further work. Null elements therefore keep their position: 1, null, 3 gives three
    // elements.
    array.push_back(boost::none);
    // Asked before the null test, so a custom reader also decides what a null child becomes.
    if (auto* custom = child.TryGetCustomReader<boost::optional<T>>()) {
        custom->ReadObject(array.back());
        return;
    }
    if (child.Type() == IObjectReader::Null) return;
    array.back() = read(child);
}

// A container's children are the elements; a scalar or null stands for one element.
template <class T, class ReadElement>
void ReadFieldOptArray(const IObjectReader& reader, IField& field, ReadElement&& read) {
    OptArray<T> array;
    ReadIntoWithCustom(reader, array, [&](OptArray<T>& target) {
        target.clear();
        // An empty container gives an empty array, while a lone scalar 5 gives an array of one
        // element. A null field value does not get this far, because Serialization<IField>::Read
        // handles it first.
        if (reader.Type() == IObjectReader::Object || reader.Type() == IObjectReader::Array) {
            target.reserve(detail::ReservableItems(reader));
            reader.IterateAll([&](boost::optional<StringView>, const IObjectReader& child) {
                ReadOptArrayElement(target, child, read);
            });
        } else {
            ReadOptArrayElement(target, reader, read);
        }
    });
    field.Set(std::move(array));
}

long ReadLong(const IObjectReader& reader) {
    long value = 0;
    reader.Read(value);
    return value;
}

double ReadDouble(const IObjectReader& reader) {
    double value = 0;
    reader.Read(value);
    return value;
}

template <class T>
T ReadSerialized(const IObjectReader& reader) {
    // Serves both single fields and array elements. For an element the order of choice is a custom
    // reader for the optional, then one for T here, then the built-in Serialization<T>.
    T value{};
    ReadIntoWithCustom(reader, value, [&](T& target) { Serialization<T>::Read(reader, target); });
    return value;
}

Decimal ReadDecimal(const IObjectReader& reader) {
    // Decimal needs an explicit starting precision, which the plain T value{} of ReadSerialized
    // has no way to give, hence a function of its own.
    Decimal value(static_cast<Decimal::DecimalPrecision>(2));
    ReadIntoWithCustom(reader, value,
                       [&](Decimal& target) { Serialization<Decimal>::Read(reader, target); });
    return value;
}

void ReadByType(const IObjectReader& reader, IField& field) {
    // Switches on the plain number, so a value without a case of its own ends in the default
    // branch and throws. Each case either returns after setting the field or, for 19, returns with
    // the field as it was.
    switch (static_cast<int>(field.Type())) {
        case 1: {
            bool value = false;
            reader.Read(value);
            return field.Set(value);
        }
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 14:
        case 23:
        case 26:
        case 28:
        case 30:
        case 31:
        case 49:
            // All these types are read as long with no range check here; fitting the value to a
            // narrower type is left to field.Set.
            return field.Set(ReadLong(reader));
        case 7:
        case 8:
            return field.Set(ReadDouble(reader));
        case 9:
            // A number too is taken as its text: a reader that keeps a number's own digits
            // gives all of them, where a double would keep about 16.
            if (reader.Type() == IObjectReader::Scalar &&
                (reader.ScalarType() == IObjectReader::String ||
                 reader.ScalarType() == IObjectReader::Integer ||
                 reader.ScalarType() == IObjectReader::Double)) {
                std::wstring text;
                reader.ReadString(text);
                return field.Set(StringView(text));
            }
            // Reached by nodes that are not text or numbers, such as a Bool scalar or a container;
            // whether they can be read as a double is up to the reader.
            return field.Set(ReadDouble(reader));
        case 11: {
            std::wstring text;
            reader.ReadString(text);
            return field.Set(StringView(text));
        }
        case 12:
            return ReadFieldFlags(reader, field);
        case 13:
            return field.Set(ReadSerialized<FlagsMask>(reader));
        case 15:
            return field.Set(ReadSerialized<Date>(reader));
        case 16:
            return field.Set(ReadSerialized<Time>(reader));
        case 17:
            return field.Set(ReadSerialized<DateTime>(reader));
        case 18:
            return field.Set(ReadSerialized<Binary>(reader));
        case 19:
            return;  // stored files travel by their own channel
        case 34:
            return field.Set(ReadSerialized<boost::uuids::uuid>(reader));
        case 35: {
            // The field takes plain text, so the value is viewed through its std::wstring; the
            // local keeps that text alive during Set.
            const XmlInfo xml = ReadSerialized<XmlInfo>(reader);
            return field.Set(StringView(static_cast<const std::wstring&>(xml)));
        }
        case 36:
            return ReadFieldOptArray<long>(reader, field, ReadLong);
        case 37:
            return ReadFieldOptArray<std::wstring>(reader, field, ReadItemText);
        case 38:
            // Elements are read as long and then narrowed without an error: 70000 becomes 4464,
            // which is 70000 - 65536.
            return ReadFieldOptArray<short>(reader, field, [](const IObjectReader& r) {
                return static_cast<short>(ReadLong(r));
            });
        case 39:
            return ReadFieldOptArray<int>(reader, field, [](const IObjectReader& r) {
                return static_cast<int>(ReadLong(r));
            });
        case 40: {
            // Boolean arrays have their own Serialization, which also takes the text "null" as an
            // absent element; ReadFieldOptArray knows only null nodes.
            OptArray<bool> array;
            ReadIntoWithCustom(reader, array, [&](OptArray<bool>& target) {
                Serialization<OptArray<bool>>::Read(reader, target);
            });
            return field.Set(std::move(array));
        }
        case 41:
            return ReadFieldOptArray<Decimal>(reader, field, ReadDecimal);
        case 42:
            return ReadFieldOptArray<boost::uuids::uuid>(reader, field,
                                                         ReadSerialized<boost::uuids::uuid>);
        case 43:
            return ReadFieldOptArray<Date>(reader, field, ReadSerialized<Date>);
        case 44:
            return ReadFieldOptArray<Time>(reader, field, ReadSerialized<Time>);
        case 45:
            return ReadFieldOptArray<DateTime>(reader, field, ReadSerialized<DateTime>);
        case 46:
            // Read as double and then narrowed, so an element keeps about 7 significant digits.
            return ReadFieldOptArray<float>(reader, field, [](const IObjectReader& r) {
                return static_cast<float>(ReadDouble(r));
            });
        case 47:
            return ReadFieldOptArray<double>(reader, field, ReadDouble);
        case 48:
            return field.Set(ReadSerialized<ObjectId>(reader));
        case 51:
            return ReadFieldRpcFile(reader, field);
        case 56:
            return field.Set(ReadSerialized<AnyValue>(reader));
        case 57:
            return field.Set(ReadSerialized<TimeInterval>(reader));
        case 58:
            return ReadFieldOptArray<TimeInterval>(reader, field, ReadSerialized<TimeInterval>);
        default:
            // Nested records and record sets (20, 21) are read by the record readers; the
            // remaining types have no value form.
            ThrowUnknownFieldType(field.Type());
    }
}

// Puts ">> " after each line break but not before the first line, which the caller has already
// marked: "a\nb" becomes "a\n>> b". Each level of nesting adds one more mark to the inner lines,
// so their number shows the depth.
std::wstring PrefixLines(const std::wstring& text) {
    std::wstring result;
    for (wchar_t c : text) {
        result.push_back(c);
        if (c == L'\n') result += L">> ";
    }
    return result;
}

}  // namespace

// Only the message of the caught error is carried over. Whatever its type was, callers receive an
// object parse error.
void detail::RethrowFieldParseError(const std::wstring& fieldName, const Exception& error) {
    ThrowObjectParseError(
        -1, StringView(L"Unable to parse value of field \"" + fieldName +
                       L"\" due to the following error:\n>> " + PrefixLines(error.ErrorMessage())));
}

void Serialization<IField>::Read(const IObjectReader& reader, IField& field) {
    // Null is decided before the dispatch on type, so ReadByType may assume a node that is not
    // null. A field that cannot be null takes the default of its format instead.
    if (reader.Type() == IObjectReader::Null) {
        if (field.IsNotNullable())
            field.Format().ApplyDefaultValue(field);
        else
            field.SetNull();
        return;
    }
    // Only Exception and types derived from it gain the field's name; other exceptions pass
    // through unchanged.
    try {
        ReadByType(reader, field);
    } catch (const Exception& e) {
        detail::RethrowFieldParseError(field.Name(), e);
    }
}

}  // namespace ovra
