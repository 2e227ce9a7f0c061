/*
 * Converts tri-state flags, flag masks and arrays of optional Booleans to and from their object
 * form. TriFlags is an array in which position is the flag number. FlagsMask is an array of three
 * parts, the indexes, their states and the splice mode; writing emits them directly, while reading
 * joins them into one text and leaves the parsing to FlagsMask::FromString. ReadTriFlagValue is
 * the common rule for one flag and also serves the field reader.
 */
#include "base/serialization/flags_serialization.h"

#include <tuple>
#include <vector>

#include "base/serialization/object_parse_error.h"
#include "base/text/destringify.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra {

namespace {

enum class MaskState { Null, False, True, None };

// The one state that an index with two states stands for (the missing one), or the state
// of a one-state index.
MaskState WrittenState(const FlagsMask::States& states, bool& negate) {
    // The tuple's order is true, false, null; the three tests below depend on it.
    const bool isTrue = std::get<0>(states);
    const bool isFalse = std::get<1>(states);
    const bool isNull = std::get<2>(states);
    // Two states out of three are told more briefly by the one that is missing. An index with true
    // and null set gives False with negate on, meaning anything but false.
    negate = (isTrue + isFalse + isNull) == 2;
    if (negate) {
        if (!isNull) return MaskState::Null;
        if (!isFalse) return MaskState::False;
        return MaskState::True;
    }
    if (isTrue) return MaskState::True;
    if (isFalse) return MaskState::False;
    if (isNull) return MaskState::Null;
    return MaskState::None;
}

void WriteState(IObjectWriter& writer, MaskState state) {
    switch (state) {
        case MaskState::Null:
            writer.WriteNullElem();
            break;
        case MaskState::False:
            writer.WriteElem(false);
            break;
        case MaskState::True:
            writer.WriteElem(true);
            break;
        case MaskState::None:
            break;
    }
}

// Builds the comma-separated form that the mask text needs: items 3 and -5 give "3,-5".
std::wstring JoinItems(const IObjectReader& reader) {
    std::wstring text;
    reader.IterateArray([&](const IObjectReader& item) {
        std::wstring one;
        item.ReadString(one);
        if (!text.empty()) text.push_back(L',');
        text += one;
    });
    return text;
}

}  // namespace

// Takes a null node, a Bool, or one of the exact lower-case texts "true", "false" and "null". Any
// other text, such as "TRUE", throws with that text in the message.
TriFlags::FlagValue detail::ReadTriFlagValue(const IObjectReader& reader) {
    if (reader.Type() == IObjectReader::Null) return TriFlags::NotSet;
    if (reader.Type() == IObjectReader::Scalar && reader.ScalarType() == IObjectReader::Bool) {
        bool value = false;
        reader.Read(value);
        return value ? TriFlags::True : TriFlags::False;
    }
    std::wstring text;
    reader.ReadString(text);
    if (text == L"true") return TriFlags::True;
    if (text == L"false") return TriFlags::False;
    if (text == L"null") return TriFlags::NotSet;
    detail::ThrowInternalError(Format(L"Недопустимое значение флага %1%", text));
}

void Serialization<TriFlags>::Write(IObjectWriter& writer, const TriFlags& flags) {
    writer.BeginWriteArray();
    // Writes every flag, unset ones included, because the reader knows a flag only by its
    // position.
    for (unsigned long i = 0; i < TriFlags::kCount; ++i) {
        const boost::logic::tribool flag = flags[i];
        // For an indeterminate tribool both flag and !flag test as not true, so the last branch is
        // the unset state. All three are written as text, not as Booleans.
        writer.WriteElem(StringView(flag ? L"true" : !flag ? L"false" : L"null"));
    }
    writer.EndWriteArray();
}

void Serialization<TriFlags>::Read(const IObjectReader& reader, TriFlags& flags) {
    // Starts from a fresh value, so flags beyond the last item do not keep what the target held
    // before.
    flags = TriFlags();
    unsigned long index = 0;
    reader.IterateAll([&](boost::optional<StringView>, const IObjectReader& item) {
        // The item is read before the limit is checked, so a malformed item past the limit is
        // reported by its own text and a well-formed one by its index.
        const TriFlags::FlagValue value = detail::ReadTriFlagValue(item);
        // Flag numbers wrap at 32; a 33rd item would silently overwrite flag 0.
        if (index >= TriFlags::kCount)
            detail::ThrowInternalError(
                Format(L"Недопустимое значение флага %1%", std::to_wstring(index)));
        flags.SetFlag(index++, value);
    });
}

// A mask with index 3 set to true alone and index 5 to true and null is written as
// [[3,-5],[true,false],splice]. The minus on 5 says that false is the state left out. The last
// part is true for spDefault.
void Serialization<FlagsMask>::Write(IObjectWriter& writer, const FlagsMask& mask) {
    // States are kept aside because the array of indexes has to be closed before the array of
    // states can begin.
    std::vector<MaskState> states;
    writer.BeginWriteArray();
    writer.BeginWriteArray();
    for (const auto& [index, entry] : mask.Mask()) {
        bool negate = false;
        states.push_back(WrittenState(entry, negate));
        // The cast comes before the minus, so the negation is done on a signed value.
        writer.WriteElem(negate ? -static_cast<long>(index) : static_cast<long>(index));
    }
    writer.EndWriteArray();
    writer.BeginWriteArray();
    for (MaskState state : states) WriteState(writer, state);
    writer.EndWriteArray();
    writer.WriteElem(mask.Splice() == FlagsMask::spDefault);
    writer.EndWriteArray();
}

// Rebuilds the written layout as text, one part after another, so the three ApplyTo calls must
// stay in this order. Indexes 3 and -5 make it start with "[[3,-5],["; the signs are passed on as
// they are, not resolved here.
void Serialization<FlagsMask>::Read(const IObjectReader& reader, FlagsMask& mask) {
    std::wstring text = L"[[";
    reader.ApplyTo(0ul, [&](const IObjectReader& indexes) {
        if (indexes.Type() != IObjectReader::Array)
            detail::ThrowObjectParseError(L"Ошибка при разборе маски флагов");
        text += JoinItems(indexes);
    });
    text += L"],[";
    reader.ApplyTo(1ul, [&](const IObjectReader& states) { text += JoinItems(states); });
    text += L"],";
    reader.ApplyTo(2ul, [&](const IObjectReader& splice) {
        std::wstring one;
        splice.ReadString(one);
        text += one;
    });
    text += L"]";
    mask.FromString(text);
}

void Serialization<OptArray<bool>>::Write(IObjectWriter& writer, const OptArray<bool>& array) {
    // Looked up once for the whole array. When present, it writes absent elements too, so the null
    // branch below serves only the built-in form.
    auto* custom = writer.TryGetCustomWriter<boost::optional<bool>>();
    writer.BeginWriteArray();
    for (const boost::optional<bool>& element : array) {
        if (custom)
            custom->WriteObject(element);
        else if (element)
            writer.WriteElem(*element);
        else
            writer.WriteNullElem();
    }
    writer.EndWriteArray();
}

void Serialization<OptArray<bool>>::Read(const IObjectReader& reader, OptArray<bool>& array) {
    array.clear();
    reader.IterateAll([&](boost::optional<StringView>, const IObjectReader& item) {
        boost::optional<bool> element;
        // Strings are handled before the custom reader is asked, so the text "null" gives an
        // absent element and any other text must convert to bool, whatever reader is registered.
        if (item.Type() == IObjectReader::Scalar && item.ScalarType() == IObjectReader::String) {
            std::wstring text;
            item.Read(text);
            if (text != L"null") element = detail::DeStringifyChecked<bool>(text);
        } else if (auto* custom = item.TryGetCustomReader<boost::optional<bool>>()) {
            custom->ReadObject(element);
        } else if (item.Type() != IObjectReader::Null) {
            bool value = false;
            item.Read(value);
            element = value;
        }
        // Runs for absent elements as well, so each item keeps its position in the array.
        array.push_back(element);
    });
}

}  // namespace ovra
