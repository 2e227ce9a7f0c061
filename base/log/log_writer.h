// ovra::LogWriter: an object writer that renders any serialisable object tree as one line
// of compact, JSON-like log text, appended to the caller's allocator, up to a length limit.
//
//   #include "base/serialization/dynamic_value_serialization.h"
//   ovra::HashTable params;   // a call's parameters, or any value with a Serialization
//   std::wstring text;
//   ovra::StlContainerAllocator<std::wstring> out(text);
//   {
//       ovra::LogWriter writer(out, 4096);
//       try { ovra::Serialization<ovra::HashTable>::Write(writer, params); }
//       catch (const ovra::LogWriter::Eof&) { writer.WriteText(L"..."); }
//   }   // the text is committed to `out` here
//
// Texts and names are written as they are, unescaped. Once the text has grown past the
// limit, the next checked operation throws Eof and writes nothing; the element that crossed
// the limit is always written whole.
#pragma once

#include <cstdint>
#include <exception>

#include "base/serialization/object_writer.h"
#include "base/text/allocator.h"

namespace ovra {

class LogWriter : public IObjectWriter {
public:
    // The limit is reached; carries nothing.
    class Eof : public std::exception {
    public:
        const char* what() const noexcept override { return ""; }
    };

    // Appends at the target's append position; the target must outlive the writer. The
    // limit counts characters appended by this writer.
    LogWriter(const Allocator<wchar_t>& target, unsigned long limit);
    // Commits the appended text to the target, also when left through an exception.
    ~LogWriter() override;

    void WriteElem(long value) override;
    void WriteElem(unsigned long value) override;
    void WriteElem(const StringView& value) override;
    void WriteElemAsIs(const StringView& value) override;
    void WriteElem(bool value) override;
    // Without a digit count: 7 (float) or 15 (double) significant digits, and a whole
    // number below 10^7 (float) or 10^15 (double) as "<n>.0"; with one, that many digits
    // after the point. Always with a point, whatever the thread's locale.
    void WriteElem(float value, unsigned int digits) override;
    void WriteElem(double value, unsigned int digits) override;
    using IObjectWriter::WriteElem;
    // "Файл размером <size> байт", without a separator.
    void WriteElem(const RpcFile& value) override;
    void WriteNullElem() override;
    // "Бинарные данные."; the stream is not read. Without a separator.
    void WriteElem(const std::istream& value) override;
    void BeginWriteObject() override;
    void EndWriteObject() override;
    void BeginWriteObjectElem(const StringView& name) override;
    void EndWriteObjectElem(const StringView& name) override;
    void BeginWriteArray() override;
    void EndWriteArray() override;
    // 6.
    int ProtocolVersion() const override;
    ICustomWriterBase* DoTryGetCustomWriter(const TypeIndex& type) override;

    // Appends the text unchanged, with no limit check and no separator; the next element
    // gets no "," before it. For the caller's own framing between values.
    void WriteText(const StringView& text);

private:
    // Throws Eof when the text is past the limit.
    void CheckLimit() const;
    // CheckLimit, then "," when an element went before.
    void Prepare();
    void Append(const wchar_t* text, uint64_t n);
    void Append(const StringView& text) { Append(text.data(), text.size()); }
    template <class F>
    void WriteFloating(F value, unsigned int digits, int significant, F wholeBound);

    detail::AllocatorAppendScope<wchar_t> scope_;
    uint64_t limit_;
    bool separator_ = false;
};

}  // namespace ovra
