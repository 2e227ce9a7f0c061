/*
 * Converts simple value types to and from object-tree nodes, keeping no state between calls.
 * Identifiers, links, enumerations and XML each take a single scalar call on the writer or reader.
 * Binary content passes through a string stream, and byte vectors are first turned into a Binary
 * so that both share one image. A text in a named encoding is a two-item array, and its Read
 * resolves the name before it touches the bytes. The callback types write nothing and throw when
 * read.
 */
#include "base/serialization/plain_value_serialization.h"

#include <sstream>

#include "base/text/error_log.h"
#include "base/values/uuid.h"

namespace ovra {

namespace {

// Read fills an out parameter; returning the text lets the UUID and XML readers use it within one
// expression.
std::wstring ReadPlainText(const IObjectReader& reader) {
    std::wstring text;
    reader.Read(text);
    return text;
}

// Appends what the reader's binary value writes to the target string.
class AppendingBuffer : public std::streambuf {
public:
    explicit AppendingBuffer(std::string& target) : target_(target) {}

protected:
    // Takes whole runs of bytes. The buffer sets up no put area, so nothing waits in it and no
    // flush is needed.
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        target_.append(data, static_cast<std::size_t>(size));
        return size;
    }
    // Without a put area, each single character written to the stream arrives here.
    int_type overflow(int_type c) override {
        // An eof argument carries no character; appending it would add a stray 0xFF byte.
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            target_.push_back(traits_type::to_char_type(c));
        // Returning eof would report failure to the stream, so an eof argument is mapped to some
        // other value.
        return traits_type::not_eof(c);
    }

private:
    // Held by reference: the string must outlive the buffer and the stream built on it.
    std::string& target_;
};

[[noreturn]] void RefuseCallback() {
    throw Exception(
        L"INamedCallback is not intended to be neither parameter nor return value of remotely "
        L"called method. Only local Invoke is supported.");
}

}  // namespace

void Serialization<boost::uuids::uuid>::Write(IObjectWriter& writer,
                                              const boost::uuids::uuid& value) {
    // 32 hexadecimal digits and 4 hyphens make 36 characters, which leaves one for the terminator.
    wchar_t buffer[37];
    writer.WriteElem(UUIDToStringWithHyphen(value, buffer));
}

void Serialization<boost::uuids::uuid>::Read(const IObjectReader& reader,
                                             boost::uuids::uuid& value) {
    value = UUIDFromString(ReadPlainText(reader));
}

void Serialization<LinkInfo>::Write(IObjectWriter& writer, const LinkInfo& value) {
    writer.WriteElem(static_cast<long>(value));
}

void Serialization<LinkInfo>::Read(const IObjectReader& reader, LinkInfo& value) {
    // The cast gives a reference, not a copy, so the reader stores the number straight into value.
    reader.Read(static_cast<long&>(value));
}

void Serialization<EnumInfo>::Write(IObjectWriter& writer, const EnumInfo& value) {
    writer.WriteElem(static_cast<long>(static_cast<const int&>(value)));
}

void Serialization<EnumInfo>::Read(const IObjectReader& reader, EnumInfo& value) {
    // The value holds an int, so the number is read into a local long and then narrowed:
    // 4294967301 (2^32 + 5) is stored as 5.
    long number = 0;
    reader.Read(number);
    value = static_cast<int>(number);
}

void Serialization<XmlInfo>::Write(IObjectWriter& writer, const XmlInfo& value) {
    writer.WriteElem(StringView(static_cast<const std::wstring&>(value)));
}

void Serialization<XmlInfo>::Read(const IObjectReader& reader, XmlInfo& value) {
    value = ReadPlainText(reader);
}

void Serialization<Binary>::Write(IObjectWriter& writer, const Binary& value) {
    std::stringstream bytes;
    value.WriteTo(bytes);
    // A stringstream is both an input and an output stream; the cast names the input side, which
    // selects the stream form of WriteElem.
    writer.WriteElem(static_cast<const std::istream&>(bytes));
}

void Serialization<Binary>::Read(const IObjectReader& reader, Binary& value) {
    std::stringstream bytes;
    reader.Read(static_cast<std::ostream&>(bytes));
    value.ReadFrom(bytes, 0);
}

void Serialization<std::vector<unsigned char>>::Write(IObjectWriter& writer,
                                                      const std::vector<unsigned char>& value) {
    Binary binary;
    binary.ReadFrom(value);
    // Serialization<Binary>::Write does not look for a custom form itself, so the check has to be
    // made here.
    if (auto* custom = writer.TryGetCustomWriter<Binary>())
        custom->WriteObject(binary);
    else
        Serialization<Binary>::Write(writer, binary);
}

void Serialization<std::vector<unsigned char>>::Read(const IObjectReader& reader,
                                                     std::vector<unsigned char>& value) {
    Binary binary;
    if (auto* custom = reader.TryGetCustomReader<Binary>())
        custom->ReadObject(binary);
    else
        Serialization<Binary>::Read(reader, binary);
    // Cleared only once the bytes are in the local Binary, so a read that throws leaves the
    // caller's vector as it was.
    value.clear();
    binary.WriteTo(value);
}

void Serialization<std::pair<Encoding::Type, std::string>>::Write(
    IObjectWriter& writer, const std::pair<Encoding::Type, std::string>& value) {
    writer.BeginWriteArray();
    writer.WriteElem(Encoding::Name(value.first));
    // The bytes go out exactly as value.second holds them; no recoding takes place here.
    std::istringstream bytes(value.second);
    writer.WriteElem(static_cast<const std::istream&>(bytes));
    writer.EndWriteArray();
}

void Serialization<std::pair<Encoding::Type, std::string>>::Read(
    const IObjectReader& reader, std::pair<Encoding::Type, std::string>& value) {
    std::wstring name;
    reader.ApplyTo(0ul, [&](const IObjectReader& item) { item.Read(name); });
    const auto type = Encoding::ByName(name);
    // Up to here only locals have changed, so an unknown name leaves the caller's pair untouched.
    if (!type) detail::ThrowInternalError(L"Unknown encoding name: " + name);
    value.first = *type;
    // AppendingBuffer only appends, so old bytes would otherwise stay in front of the new ones. A
    // failure from here on leaves the new type with an empty or partial text.
    value.second.clear();
    reader.ApplyTo(1ul, [&](const IObjectReader& item) {
        // Lets the reader write directly into the string, without the extra copy that a string
        // stream would need.
        AppendingBuffer buffer(value.second);
        std::ostream out(&buffer);
        item.Read(out);
    });
}

void Serialization<INamedCallback*>::Write(IObjectWriter&, INamedCallback* const&) {}

void Serialization<INamedCallback*>::Read(const IObjectReader&, INamedCallback*&) {
    RefuseCallback();
}

void Serialization<std::unique_ptr<INamedCallback>>::Write(IObjectWriter&,
                                                           const std::unique_ptr<INamedCallback>&) {
}

void Serialization<std::unique_ptr<INamedCallback>>::Read(const IObjectReader&,
                                                          std::unique_ptr<INamedCallback>&) {
    RefuseCallback();
}

}  // namespace ovra
