// ovra::IObjectReader, the abstract reader of an object tree: an object is a set of named
// members, an array an ordered list of items, and a leaf is null or a scalar (boolean,
// integer, floating-point number, text or file). The notation (JSON, SOAP, a raw file, ...)
// belongs to the implementations; everything that reads structured values goes through
// this interface, so every implementation behaves alike for its callers.
//
//   void Show(const ovra::IObjectReader& root) {
//       std::wstring name;
//       root[L"product"]->Read(name);
//       root.IterateObject([&](const ovra::StringView& key, const ovra::IObjectReader& member) {
//           // ...
//       });
//   }
//
// Readers handed to callbacks are valid only during the call. A member reader must not
// outlive the root reader that holds the parsed data.
#pragma once

#include <boost/optional/optional.hpp>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

#include "base/serialization/custom_form.h"
#include "base/text/exception.h"
#include "base/text/function_view.h"
#include "base/text/string_view.h"

namespace ovra {

class RpcFile;

class IObjectReader {
public:
    // What Type() answers.
    enum ValueType : int { Object = 0, Array = 1, Scalar = 2, Null = 3 };
    // What ScalarType() answers for a scalar; NoScalar when the reader does not tell.
    enum ScalarKind : int {
        NoScalar = -1,
        Bool = 0,
        Integer = 1,
        Double = 2,
        String = 3,
        File = 4
    };

    using MemberFunction = FunctionView<void(const StringView&, const IObjectReader&)>;
    using ItemFunction = FunctionView<void(const IObjectReader&)>;
    // Members get their name; array items get an empty optional.
    using ChildFunction = FunctionView<void(boost::optional<StringView>, const IObjectReader&)>;

    virtual ~IObjectReader();

    virtual int Type() const = 0;
    // Meaningful when Type() is Scalar; -1 unless the implementation tells.
    virtual int ScalarType() const;

    // Typed scalars. What a mismatch does is the implementation's choice.
    virtual void Read(std::wstring& value) const = 0;
    virtual void Read(long& value) const = 0;
    virtual void Read(unsigned long& value) const = 0;
    virtual void Read(double& value) const = 0;
    virtual void Read(bool& value) const = 0;
    // Writes the bytes of a binary value into the stream.
    virtual void Read(std::ostream& value) const = 0;
    virtual void Read(RpcFile& value) const = 0;
    // Any scalar as text: a text as it is, a number in its text form.
    virtual void ReadString(std::wstring& value) const = 0;

    virtual bool HasMember(const StringView& name) const = 0;
    virtual bool HasChildItem(unsigned long index) const = 0;
    // The serialisation protocol of the peer that produced the tree; 0 when unknown.
    virtual int ProtocolVersion() const = 0;
    // Members of an object or items of an array; 0 for anything else. By default this is a
    // full pass over the children.
    virtual unsigned long NumberOfChildItems() const;
    // A new reader over the same value with the same context text; throws when the reader
    // cannot be copied.
    virtual std::unique_ptr<IObjectReader> Clone() const = 0;

    // Every member with its name, or every item without one. By default it goes through
    // DoIterateObject or DoIterateArray; throws ovra::Exception "The value is neither an
    // object nor an array." for a scalar or null.
    virtual void DoIterateAll(const ChildFunction& function) const;
    // Every member, in the order of the notation.
    virtual void DoIterateObject(const MemberFunction& function) const = 0;
    virtual void DoIterateArray(const ItemFunction& function) const = 0;
    // Calls the function once with the reader of the named member, or of the item at index.
    virtual void DoApplyTo(const StringView& name, const ItemFunction& function) const = 0;
    virtual void DoApplyTo(unsigned long index, const ItemFunction& function) const = 0;
    // The reader of the named member, owned by the caller.
    virtual std::unique_ptr<IObjectReader> DoGetMember(const StringView& name) const = 0;
    // The reader's own form for the type, or null (the default).
    virtual ICustomReaderBase* DoTryGetCustomReader(const TypeIndex& type) const;

    // The named member's reader, carrying this reader's context text.
    std::unique_ptr<IObjectReader> operator[](const StringView& name) const;

    // Typed front ends of the Do* operations; any callable with the matching signature.
    template <class F>
    void IterateAll(F&& function) const {
        DoIterateAll(ChildFunction(function));
    }
    template <class F>
    void IterateObject(F&& function) const {
        DoIterateObject(MemberFunction(function));
    }
    template <class F>
    void IterateArray(F&& function) const {
        DoIterateArray(ItemFunction(function));
    }
    template <class F>
    void ApplyTo(const StringView& name, F&& function) const {
        DoApplyTo(name, ItemFunction(function));
    }
    template <class F>
    void ApplyTo(unsigned long index, F&& function) const {
        DoApplyTo(index, ItemFunction(function));
    }

    // The reader's own form for T, or null.
    template <class T>
    ICustomReader<T>* TryGetCustomReader() const {
        return static_cast<ICustomReader<T>*>(DoTryGetCustomReader(TypeIndex(typeid(T))));
    }

    const std::wstring& ContextText() const { return context_; }

protected:
    // Handed on from a reader to its members and clones; empty for a fresh reader.
    std::wstring context_;
};

// A base for readers that implement only part of the interface: a scalar without a kind
// that has no members and no items. Every read, member and iteration operation throws
// ovra::Exception "Function <name> not implemented" (logged). Clone stays abstract.
class EmptyObjectReader : public IObjectReader {
public:
    int Type() const override;
    void Read(std::wstring& value) const override;
    void Read(long& value) const override;
    void Read(unsigned long& value) const override;
    void Read(double& value) const override;
    void Read(bool& value) const override;
    void Read(std::ostream& value) const override;
    void Read(RpcFile& value) const override;
    void ReadString(std::wstring& value) const override;
    bool HasMember(const StringView& name) const override;
    bool HasChildItem(unsigned long index) const override;
    int ProtocolVersion() const override;
    void DoIterateObject(const MemberFunction& function) const override;
    void DoIterateArray(const ItemFunction& function) const override;
    void DoApplyTo(const StringView& name, const ItemFunction& function) const override;
    void DoApplyTo(unsigned long index, const ItemFunction& function) const override;
    std::unique_ptr<IObjectReader> DoGetMember(const StringView& name) const override;

    // Logs "Function <function> not implemented" and throws it as an internal error.
    [[noreturn]] static void ThrowNotImplementedError(const StringView& function);
};

}  // namespace ovra
