// Object trees written as the XML values of a SOAP message, in a chosen code page. The
// writer emits no declaration and no envelope; the caller opens the envelope, the body and
// the method element through BeginWriteObjectElem, whose name may carry attributes:
//
//   std::stringstream out;
//   ovra::rpc::SoapObjectWriter writer(out, ovra::Encoding::UTF8);
//   writer.BeginWriteObjectElem(L"m:Call xmlns:m=\"urn:x\" protocol=\"3\"");
//   writer.BeginWriteObjectElem(L"a");
//   writer.WriteElem(1L);                   // "<a>1</a>"
//   writer.EndWriteObjectElem(L"a");
//   writer.EndWriteObjectElem(L"m:Call xmlns:m=\"urn:x\" protocol=\"3\"");  // "</m:Call>"
//
// A member is an element named by its key holding the value; an object adds no element of
// its own; an array is "<array>" with one "<value>" per item; null writes nothing; binary
// data is Base64 text. Encoder and stream failures pass through.
#pragma once

#include <deque>
#include <sstream>

#include "base/serialization/object_writer.h"
#include "base/text/encoding.h"
#include "base/text/string_encoder.h"

namespace ovra::rpc {

class SoapObjectWriter : public IObjectWriter {
public:
    // The length of WriteEscapedString that means "up to the terminating NUL".
    static constexpr unsigned long kUpToNul = 0xFFFFFFFFul;

    // The stream must outlive the writer; nothing is written here.
    SoapObjectWriter(std::stringstream& stream, Encoding::Type encoding);

    using IObjectWriter::WriteElem;
    void WriteElem(long value) override;
    void WriteElem(unsigned long value) override;
    // Escaped: "&", "'", "<" and ">" become entities.
    void WriteElem(const StringView& value) override;
    // Encoded, not escaped.
    void WriteElemAsIs(const StringView& value) override;
    void WriteElem(bool value) override;
    // Numbers are written in the classic form, whatever the locale of the stream or the
    // program. kDefaultDigits: in the stream's format settings where the caller set its
    // floating-point notation or precision (std::fixed and precision 2: 2.5 as 2.50);
    // while the stream keeps its own (no notation, precision 6), the fewest digits that read
    // back as the same number of the written type (1234567.891 whole, 0.1f as 0.1). An
    // infinity or NaN in the stream's settings. Other digits: fixed with that many
    // fractional digits for this one value.
    void WriteElem(float value, unsigned int digits) override;
    void WriteElem(double value, unsigned int digits) override;
    // "ИмяФайла" and "Ид" when not empty, then "Данные" with the content from its start.
    void WriteElem(const RpcFile& value) override;
    void WriteNullElem() override;
    // The whole content, from the start, in Base64 without line breaks.
    void WriteElem(const std::istream& value) override;
    void BeginWriteObject() override;
    void EndWriteObject() override;
    // "<name>": the name is written as given, attributes included.
    void BeginWriteObjectElem(const StringView& name) override;
    // "</name>" with the name cut at its first space.
    void EndWriteObjectElem(const StringView& name) override;
    void BeginWriteArray() override;
    void EndWriteArray() override;
    int ProtocolVersion() const override { return protocol_; }

    void SetProtocolVersion(int protocol) { protocol_ = protocol; }
    // `length` characters of the text, escaped; kUpToNul reads up to the NUL.
    void WriteEscapedString(const wchar_t* text, unsigned long length);
    // Inside an array, the start and end of the item's "value" element.
    void CheckArrayElementBegin();
    void CheckArrayElementEnd();

private:
    enum Context : unsigned char { InObject = 0, InArray = 1 };

    void WriteEncoded(const wchar_t* text, std::size_t count);
    void WriteBytes(const char* bytes) { stream_ << bytes; }
    void WriteBytes(const std::string& bytes) {
        stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    bool InsideArray() const { return !contexts_.empty() && contexts_.back() == InArray; }

    std::stringstream& stream_;
    StringEncoder encoder_;
    std::deque<Context> contexts_;
    int protocol_ = 1;
};

}  // namespace ovra::rpc
