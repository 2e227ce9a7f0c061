// The text forms of values on any text: time intervals (both forms, with and without years
// and months, and their arrays), decimals (wide text and bytes), the arrays of numbers,
// identifiers, flags and texts, tri-state flags, flag masks, mixed arrays, and a field of
// any type set from text. Reading fails only with the library's errors; what was read
// writes text that reads again and, from then on, writes the same text.
//
// Input: one byte choosing the field type (0 to 59) and the interval form (bits 6 and 7),
// then the text in UTF-8.
#include <boost/logic/tribool.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/datetime/time_interval.h"
#include "base/fields/field.h"
#include "base/fields/field_type.h"
#include "base/text/destringify.h"
#include "base/text/exception.h"
#include "base/text/opt_array.h"
#include "base/values/decimal.h"
#include "base/values/flags_mask.h"
#include "base/values/mixed_array.h"
#include "base/values/tri_flags.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

// Reads the text with `read` and writes it with `write`; when the read works, the written
// text reads again and writes the same text.
template <class T>
void Stable(const std::wstring& text, const std::function<T(const std::wstring&)>& read,
            const std::function<std::wstring(const T&)>& write) {
    std::wstring written;
    try {
        written = write(read(text));
    } catch (const Exception&) {
        return;
    }
    std::wstring again;
    try {
        again = write(read(written));
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a written value does not read back");
    }
    OVRA_FUZZ_CHECK(again == written);
}

template <class T>
void StableDefault(const std::wstring& text) {
    Stable<T>(
        text, [](const std::wstring& t) { return DeStringify<T>::FromString(StringView(t)); },
        [](const T& value) { return ToWString(value); });
}

void Intervals(const std::wstring& text, bool yearsAndMonths, int form) {
    try {
        (void)TimeInterval::FromString(text, yearsAndMonths,
                                       static_cast<IntervalStringFormat>(form));
    } catch (const Exception&) {
    }
    (void)ValidateTimeInterval(text, yearsAndMonths);
    Stable<TimeInterval>(
        text, [](const std::wstring& t) { return TimeInterval::FromString(t); },
        [](const TimeInterval& value) { return value.ToString(); });
    StableDefault<OptArray<TimeInterval>>(text);
}

void Decimals(const std::wstring& text, const std::string& bytes) {
    StableDefault<Decimal>(text);
    std::optional<Decimal> wide, narrow;
    try {
        wide = DeStringify<Decimal>::FromString(StringView(text));
    } catch (const Exception&) {
    }
    try {
        narrow = DeStringify<Decimal>::FromString(BinaryStringView(bytes.data(), bytes.size()));
    } catch (const Exception&) {
    }
    bool ascii = true;
    for (const char c : bytes) ascii = ascii && c > 0 && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        OVRA_FUZZ_CHECK(wide.has_value() == narrow.has_value());
        if (wide) OVRA_FUZZ_CHECK(ToWString(*wide) == ToWString(*narrow));
    }
}

void Arrays(const std::wstring& text) {
    StableDefault<OptArray<short>>(text);
    StableDefault<OptArray<int>>(text);
    StableDefault<OptArray<long>>(text);
    StableDefault<OptArray<boost::uuids::uuid>>(text);
    StableDefault<OptArray<float>>(text);
    StableDefault<OptArray<double>>(text);
    StableDefault<OptArray<bool>>(text);
    StableDefault<OptArray<std::wstring>>(text);
    Stable<MixedArray>(
        text,
        [](const std::wstring& t) {
            MixedArray array;
            array.FromString(t);
            return array;
        },
        [](const MixedArray& array) { return array.ToString(); });
}

void Flags(const std::wstring& text, const std::string& bytes) {
    StableDefault<TriFlags>(text);
    try {
        (void)DeStringify<TriFlags>::FromString(BinaryStringView(bytes.data(), bytes.size()));
    } catch (const Exception&) {
    }
    try {
        (void)DeStringify<boost::logic::tribool>::FromString(StringView(text));
    } catch (const Exception&) {
    }
    Stable<FlagsMask>(
        text,
        [](const std::wstring& t) {
            FlagsMask mask;
            mask.FromString(t);
            return mask;
        },
        [](const FlagsMask& mask) { return mask.ToString(); });
}

void FieldText(const std::wstring& text, int type) {
    Stable<std::shared_ptr<IField>>(
        text,
        [type](const std::wstring& t) {
            std::shared_ptr<IField> field = CreateField(static_cast<FieldType>(type));
            field->Set(StringView(t));
            return field;
        },
        [](const std::shared_ptr<IField>& field) { return field->ToString(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::wstring text = fuzz::Wide(bytes);
    Intervals(text, (data[0] & 64) != 0, (data[0] & 128) ? 3 : 1);
    Decimals(text, bytes);
    Arrays(text);
    Flags(text, bytes);
    FieldText(text, (data[0] & 63) % kFieldTypeCount);
    return 0;
}
