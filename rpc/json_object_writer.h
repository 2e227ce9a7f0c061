// Object trees written as compact JSON through ovra::IObjectWriter. One template holds the
// algorithm; the three writers differ in where the text goes:
//
//   std::wstring text;
//   ovra::StlContainerAllocator<std::wstring> out(text);
//   {
//       ovra::rpc::AllocatorJsonObjectWriter writer(out);
//       writer.BeginWriteObject();
//       writer.BeginWriteObjectElem(L"a");
//       writer.WriteElem(1L);
//       writer.EndWriteObjectElem(L"a");
//       writer.EndWriteObject();
//   }   // text == L"{\"a\":1}"
//
// Inside open containers the text is gathered in a buffer of 2048 characters held in the
// writer and written out when it fills, when the outermost container closes, on
// FlushBuffer and in the destructor. UUIDs and date-times are offered as custom writers;
// files are written in the file-object layout with their content in Base64. The writer
// does not check the order of the calls.
#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <iosfwd>
#include <ostream>
#include <string>

#include "base/datetime/date_time.h"
#include "base/serialization/object_writer.h"
#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/values/decimal.h"

namespace ovra::rpc {

// A byte stream and the code page the text is converted into (characters the code page
// lacks throw ovra::EncodeException when they are written out).
struct StreamWithEncoding {
    std::ostream& stream;
    Encoding::Type encoding;

    void Write(const wchar_t* text, uint64_t count);
};

template <class Target>
class BasicJsonObjectWriter : public IObjectWriter,
                              public ICustomWriter<boost::uuids::uuid>,
                              public ICustomWriter<DateTime> {
public:
    static constexpr uint64_t kBufferSize = 2048;

    explicit BasicJsonObjectWriter(Target& target) : target_(target) {}
    // Writes out what the buffer still holds; a failure of that write is swallowed.
    ~BasicJsonObjectWriter() override;
    BasicJsonObjectWriter(const BasicJsonObjectWriter&) = delete;
    BasicJsonObjectWriter& operator=(const BasicJsonObjectWriter&) = delete;

    using IObjectWriter::WriteElem;
    void WriteElem(long value) override;
    void WriteElem(unsigned long value) override;
    void WriteElem(const StringView& value) override;
    void WriteElemAsIs(const StringView& value) override;
    void WriteElem(bool value) override;
    // kDefaultDigits: the shortest digits that read back as the same float or double, laid
    // out as "%.7g" / "%.15g" lay them out, with ".0" after whole values below 1e7 / 1e15
    // from protocol 6; other digits: "%.*f". Always with a full stop; infinities and NaN are
    // written as null.
    void WriteElem(float value, unsigned int digits) override;
    void WriteElem(double value, unsigned int digits) override;
    // The decimal's text as a JSON number.
    void WriteElem(const Decimal& value) override;
    void WriteElem(const RpcFile& value) override;
    void WriteNullElem() override;
    // The stream's bytes from its start as a Base64 string; a stream that fails before its
    // end throws std::runtime_error "Ошибка при записи потока".
    void WriteElem(const std::istream& value) override;
    void BeginWriteObject() override;
    void EndWriteObject() override;
    void BeginWriteObjectElem(const StringView& name) override;
    void EndWriteObjectElem(const StringView& name) override;
    void BeginWriteArray() override;
    void EndWriteArray() override;
    int ProtocolVersion() const override { return protocol_; }
    ICustomWriterBase* DoTryGetCustomWriter(const TypeIndex& type) override;

    // The quoted 36-character lower-case form.
    void WriteObject(const boost::uuids::uuid& value) override;
    // The quoted default text with the UTC offset.
    void WriteObject(const DateTime& value) override;
    using ICustomWriter<boost::uuids::uuid>::WriteObject;
    using ICustomWriter<DateTime>::WriteObject;

    void SetProtocolVersion(int protocol) { protocol_ = protocol; }
    Target& GetStream() { return target_; }
    const Target& GetStream() const { return target_; }

    // The characters as they are, without separator.
    void Write(const StringView& text) { Write(text.data(), text.size()); }
    void Write(const wchar_t* text, uint64_t count);
    // The characters escaped as in a JSON string, without the quotes.
    void WriteWithEscaping(const wchar_t* text, uint64_t count);
    void FlushBuffer();
    // Drops the buffered text and returns to the top level (the protocol stays).
    virtual void DiscardBuffer();
    void IncreaseOperationStackDepth() { ++depth_; }
    void DecreaseOperationStackDepth();

private:
    void Emit(const wchar_t* text, uint64_t count);
    void WriteSeparator();
    void WriteQuoted(const StringView& text);
    void WriteNumber(double value, unsigned int digits, bool is_float);
    void WriteShortestNumber(double value, bool is_float);
    void WriteFixedNumber(double value, unsigned int digits);

    wchar_t buffer_[kBufferSize];
    uint64_t buffered_ = 0;
    int32_t depth_ = 0;
    Target& target_;
    bool separator_ = false;
    int32_t protocol_ = 1;
};

extern template class BasicJsonObjectWriter<StreamWithEncoding>;
extern template class BasicJsonObjectWriter<std::wostream>;
extern template class BasicJsonObjectWriter<const Allocator<wchar_t>>;

// Bytes in a code page on a byte stream.
class JsonObjectWriter : public StreamWithEncoding,
                         public BasicJsonObjectWriter<StreamWithEncoding> {
public:
    JsonObjectWriter(std::ostream& stream, Encoding::Type encoding)
        : StreamWithEncoding{stream, encoding},
          BasicJsonObjectWriter<StreamWithEncoding>(static_cast<StreamWithEncoding&>(*this)) {}
};

// Wide characters on a wide stream.
class TextJsonObjectWriter : public BasicJsonObjectWriter<std::wostream> {
public:
    explicit TextJsonObjectWriter(std::wostream& stream) : BasicJsonObjectWriter(stream) {}
};

// Wide characters appended at the end of an output target; the caller keeps the target
// alive and uses its text after the writer has been flushed or destroyed.
class AllocatorJsonObjectWriter : public BasicJsonObjectWriter<const Allocator<wchar_t>> {
public:
    explicit AllocatorJsonObjectWriter(const Allocator<wchar_t>& target)
        : BasicJsonObjectWriter(target) {}
};

}  // namespace ovra::rpc
