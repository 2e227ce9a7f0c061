// ovra::IObjectWriter, the abstract writer of an object tree, the counterpart of
// ovra::IObjectReader. A writer is used in one pass; every Begin is matched by its End in
// nesting order:
//
//   void Send(ovra::IObjectWriter& writer) {
//       writer.BeginWriteObject();
//       writer.BeginWriteObjectElem(L"id");
//       writer.WriteElem(42);
//       writer.EndWriteObjectElem(L"id");
//       writer.EndWriteObject();
//   }
#pragma once

#include <iosfwd>

#include "base/serialization/custom_form.h"
#include "base/text/exception.h"
#include "base/text/string_view.h"

namespace ovra {

class Decimal;
class RpcFile;

class IObjectWriter {
public:
    // The `digits` of the floating-point forms that selects the writer's default form.
    static constexpr unsigned int kDefaultDigits = ~0u;

    virtual ~IObjectWriter();

    virtual void WriteElem(long value) = 0;
    virtual void WriteElem(unsigned long value) = 0;
    // A text value, quoted or escaped as the notation requires.
    virtual void WriteElem(const StringView& value) = 0;
    // The text as a literal of the notation, unquoted (numbers).
    virtual void WriteElemAsIs(const StringView& value) = 0;
    virtual void WriteElem(bool value) = 0;
    // `digits` is the number of fractional digits, or kDefaultDigits.
    virtual void WriteElem(float value, unsigned int digits) = 0;
    virtual void WriteElem(double value, unsigned int digits) = 0;
    // The number's text (Decimal::ToString) through WriteElemAsIs, so that it is unquoted.
    virtual void WriteElem(const Decimal& value);
    virtual void WriteElem(const RpcFile& value) = 0;
    virtual void WriteNullElem() = 0;
    // A binary value: all bytes of the stream.
    virtual void WriteElem(const std::istream& value) = 0;

    virtual void BeginWriteObject() = 0;
    virtual void EndWriteObject() = 0;
    // Both ends of a member receive its name.
    virtual void BeginWriteObjectElem(const StringView& name) = 0;
    virtual void EndWriteObjectElem(const StringView& name) = 0;
    virtual void BeginWriteArray() = 0;
    virtual void EndWriteArray() = 0;

    // The serialisation protocol of the peer the tree is written for.
    virtual int ProtocolVersion() const = 0;
    // The writer's own form for the type, or null (the default).
    virtual ICustomWriterBase* DoTryGetCustomWriter(const TypeIndex& type);

    // The writer's own form for T, or null.
    template <class T>
    ICustomWriter<T>* TryGetCustomWriter() {
        return static_cast<ICustomWriter<T>*>(DoTryGetCustomWriter(TypeIndex(typeid(T))));
    }

    // The integer types a caller has besides long and unsigned long (an int literal, what
    // std::stoll returns), which would otherwise choose no overload.
    void WriteElem(int value) { WriteElem(static_cast<long>(value)); }
    void WriteElem(unsigned int value) { WriteElem(static_cast<unsigned long>(value)); }
    void WriteElem(long long value) { WriteElem(static_cast<long>(value)); }
    void WriteElem(unsigned long long value) { WriteElem(static_cast<unsigned long>(value)); }
    // A floating-point number in the writer's default form (kDefaultDigits).
    void WriteElem(double value) { WriteElem(value, kDefaultDigits); }
    void WriteElem(float value) { WriteElem(value, kDefaultDigits); }

    // Keeps a literal wide C string from choosing WriteElem(bool).
    void WriteElem(const wchar_t* value) { WriteElem(StringView(value)); }
    // Text is wide: a narrow literal, or any pointer but to wide text, would become `true`.
    template <detail::NotWideChar T>
    void WriteElem(T*) = delete;  // narrow text: write L"..." or DecodeString<Encoding::UTF8>
    // A wide character is text of one character.
    void WriteElem(wchar_t value) { WriteElem(StringView(&value, 1)); }
    template <detail::NarrowChar C>
    void WriteElem(C) = delete;  // narrow character: write L'x' for text, or an int for its code
};

}  // namespace ovra
