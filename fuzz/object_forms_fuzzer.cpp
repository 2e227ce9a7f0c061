// The object forms of single values read from any JSON text at any protocol: header sets,
// sorting lists, tri-state flags, flag masks, boolean arrays, identifiers, links, enum
// values, XML values, binary values, encoded texts, dates, times, intervals, date-times,
// object ids, decimals, navigation results, navigations and fields of any type. Reading
// fails only with the library's errors; what was read writes (or is refused with the
// library's error), the written text reads again, and from then on reading and writing keep
// the same text.
//
// Input: one byte choosing the protocol (low three bits: 1 to 6) and the form (bits 3 to 7),
// one byte with the field type for the field form, then the JSON text in UTF-8.
//
// Readers hold a bare number as a double, parsed quickly rather than to the nearest double:
// past 15 digits the parse may miss, by more the longer the number (a decimal of 278 digits
// moves in its 15th), and a money value takes its digits and scale from that double (1e-86
// comes back as 0.00…010 or 0.00…01 in turn). Texts with bare numbers written in more than 15
// digits are only checked to read back.
#include <boost/uuid/uuid.hpp>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/fields/field.h"
#include "base/fields/field_type.h"
#include "base/http/http_headers.h"
#include "base/http/http_headers_forms.h"
#include "base/serialization/date_time_serialization.h"
#include "base/serialization/decimal_serialization.h"
#include "base/serialization/field_serialization.h"
#include "base/serialization/flags_serialization.h"
#include "base/serialization/navigation_serialization.h"
#include "base/serialization/object_id_serialization.h"
#include "base/serialization/plain_value_serialization.h"
#include "base/serialization/sorting_list_serialization.h"
#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "fuzz/fuzz_support.h"
#include "rpc/json_object_writer.h"
#include "rpc/json_parse.h"

namespace {

using namespace ovra;

// How a value of the form is made, read and written.
template <class T>
struct Form {
    static std::unique_ptr<T> Make(int) { return std::make_unique<T>(); }
    static void Read(const IObjectReader& reader, T& value) {
        Serialization<T>::Read(reader, value);
    }
    static void Write(IObjectWriter& writer, const T& value) {
        Serialization<T>::Write(writer, value);
    }
};

// A decimal starts without a fixed precision, so that it keeps the digits it reads.
template <>
struct Form<Decimal> {
    static std::unique_ptr<Decimal> Make(int) {
        return std::make_unique<Decimal>(Decimal::DecimalPrecision(-1));
    }
    static void Read(const IObjectReader& reader, Decimal& value) {
        Serialization<Decimal>::Read(reader, value);
    }
    static void Write(IObjectWriter& writer, const Decimal& value) {
        Serialization<Decimal>::Write(writer, value);
    }
};

template <>
struct Form<IField> {
    static std::unique_ptr<IField> Make(int type) {
        return CreateField(static_cast<FieldType>(type));
    }
    static void Read(const IObjectReader& reader, IField& field) {
        Serialization<IField>::Read(reader, field);
    }
    static void Write(IObjectWriter& writer, const IField& field) {
        Serialization<IField>::Write(writer, field);
    }
};

std::string Utf8(const std::wstring& text) {
    return EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
}

// The value as the only item of an array.
template <class T>
std::wstring Written(const T& value, int protocol) {
    std::wstring text;
    StlContainerAllocator<std::wstring> out(text);
    {
        rpc::AllocatorJsonObjectWriter writer(out);
        writer.SetProtocolVersion(protocol);
        writer.BeginWriteArray();
        Form<T>::Write(writer, value);
        writer.EndWriteArray();
    }
    return text;
}

// Whether a bare number of the JSON text is written in more than 15 digits, the zeros before
// its first digit other than zero in the whole part aside.
bool HasLongBareNumber(const std::wstring& json) {
    bool inText = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const wchar_t c = json[i];
        if (inText) {
            if (c == L'\\')
                ++i;
            else if (c == L'"')
                inText = false;
            continue;
        }
        if (c == L'"') {
            inText = true;
            continue;
        }
        if (c != L'-' && (c < L'0' || c > L'9')) continue;
        std::size_t digits = 0;
        bool fraction = false;
        for (; i < json.size() && json[i] != L'e' && json[i] != L'E'; ++i) {
            if (json[i] >= L'0' && json[i] <= L'9') {
                if (digits != 0 || fraction || json[i] != L'0') ++digits;
            } else if (json[i] == L'.') {
                fraction = true;
            } else if (json[i] != L'-') {
                break;
            }
        }
        if (digits > 15) return true;
        while (i < json.size() && json[i] != L',' && json[i] != L']' && json[i] != L'}') ++i;
    }
    return false;
}

template <class T>
std::unique_ptr<T> ReadWritten(const std::wstring& written, int protocol, int type) {
    auto value = Form<T>::Make(type);
    const std::string utf8 = Utf8(written);
    const std::unique_ptr<IObjectReader> document(
        rpc::JsonParseUtf8(utf8.data(), utf8.size(), protocol));
    document->ApplyTo(0UL, [&](const IObjectReader& item) { Form<T>::Read(item, *value); });
    return value;
}

template <class T>
bool ReadsBack(const T&) {
    return true;
}

// The file-system encoding is written with its display name, which names no encoding when
// read.
bool ReadsBack(const std::pair<Encoding::Type, std::string>& value) {
    return value.first != Encoding::FileSystem;
}

template <class T>
void ReadWriteRead(const std::string& json, int protocol, int type) {
    std::wstring written;
    try {
        auto value = Form<T>::Make(type);
        const std::unique_ptr<IObjectReader> document(
            rpc::JsonParseUtf8(json.data(), json.size(), protocol));
        Form<T>::Read(*document, *value);
        if (!ReadsBack(*value)) return;
        written = Written(*value, protocol);
    } catch (const Exception&) {
        return;
    }
    std::wstring again;
    try {
        again = Written(*ReadWritten<T>(written, protocol, type), protocol);
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a written value does not read back");
    }
    std::wstring third;
    try {
        third = Written(*ReadWritten<T>(again, protocol, type), protocol);
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a value written again does not read back");
    }
    OVRA_FUZZ_CHECK(third == again || HasLongBareNumber(again));
}

using FormReader = void (*)(const std::string&, int, int);

const FormReader kForms[] = {
    &ReadWriteRead<HttpHeaders>,
    &ReadWriteRead<std::vector<dbi::ColumnSortParameters>>,
    &ReadWriteRead<TriFlags>,
    &ReadWriteRead<FlagsMask>,
    &ReadWriteRead<OptArray<bool>>,
    &ReadWriteRead<boost::uuids::uuid>,
    &ReadWriteRead<LinkInfo>,
    &ReadWriteRead<EnumInfo>,
    &ReadWriteRead<XmlInfo>,
    &ReadWriteRead<Binary>,
    &ReadWriteRead<std::vector<unsigned char>>,
    &ReadWriteRead<std::pair<Encoding::Type, std::string>>,
    &ReadWriteRead<Date>,
    &ReadWriteRead<Time>,
    &ReadWriteRead<TimeInterval>,
    &ReadWriteRead<DateTime>,
    &ReadWriteRead<ObjectId>,
    &ReadWriteRead<Decimal>,
    &ReadWriteRead<dbi::NavigationResult>,
    &ReadWriteRead<dbi::Navigation>,
    &ReadWriteRead<IField>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Readers take 0 for 1; writers do not.
    const int protocol = 1 + (data[0] & 7) % 6;
    const int type = data[1] % kFieldTypeCount;
    const std::string json(reinterpret_cast<const char*>(data + 2), size - 2);
    kForms[(data[0] >> 3) % std::size(kForms)](json, protocol, type);
    return 0;
}
