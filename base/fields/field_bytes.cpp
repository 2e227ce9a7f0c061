// Binary data and bytes in fields: the binary and BLOB setters, bytes given as text, and the
// bytes of a binary value.
#include <cstring>
#include <limits>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/text/encoding.h"

namespace ovra {

FieldValue<Binary>& Field::WritableBinary() {
    FieldValue<Binary>& binary = Holder<Binary>(ftBINARY);
    // Marked present before the bytes are read into the stored data.
    binary.BeginWrite();
    return binary;
}

const Binary& Field::StoredBinary() const {
    const FieldValue<Binary>& binary = As<Binary>();
    if (!binary.HasValue())
        detail::ThrowError<FieldReadNullException>(L"Чтение значения из пустого поля!");
    return binary.Content();
}

void Field::Set(const BlobInfo& value) {
    Checked();
    Holder<BlobInfo>(ftBLOB).Store(value);
}

void Field::Set(const Binary& value) {
    Checked();
    Holder<Binary>(ftBINARY).Store(value);
}

void Field::Set(const char* text, std::size_t count) {
    Checked();
    if (Type() == ftBINARY) return WritableBinary().Content().ReadFrom(text, count);
    if (count == std::numeric_limits<std::size_t>::max()) count = std::strlen(text);
    const std::wstring decoded =
        DecodeString<Encoding::Windows1251>(text, count, ExceptionThrowPolicy());
    Set(StringView(decoded));
}

void Field::ReadBinary(std::istream& in, std::size_t count) {
    Checked();
    WritableBinary().Content().ReadFrom(in, count);
}

void Field::Set(const std::vector<unsigned char>& bytes) {
    Checked();
    WritableBinary().Content().ReadFrom(bytes);
}

void Field::ToBytes(std::vector<unsigned char>& bytes) const {
    Checked();
    StoredBinary().WriteTo(bytes);
}

const char* Field::BinaryData() const {
    Checked();
    return StoredBinary().DataPtr();
}

unsigned long Field::BinarySize() const {
    Checked();
    return StoredBinary().Size();
}

}  // namespace ovra
