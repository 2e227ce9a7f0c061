// ovra::detail::IParam, one argument or the result of a native method call, and the dynamic
// converters that present a parameter's value in another native type for one call.
//
//   void SetFive(ovra::detail::IParam& param) {
//       void* p = param.TryCastTo(ovra::TypeIndex(typeid(long)));   // null: not offered
//       if (p) *static_cast<long*>(p) = 5;
//       param.Restore();                                            // writes the 5 back
//   }
#pragma once

#include <memory>
#include <string>

#include "base/fields/field_type.h"
#include "base/text/exception.h"

namespace ovra {

class IFldFormat;
class IObjectReader;
class IObjectWriter;

namespace detail {

class IParam;

// Presents one parameter's value in a target type for the duration of a call.
class AbstractDynamicConverter {
public:
    virtual ~AbstractDynamicConverter();
    // Copies the converted value, as the method left it, back into the parameter.
    virtual void WriteBack(IParam& param) = 0;
    // The value in the target type, or null when the parameter no longer yields the
    // converter's source type. With forWriting the caller is about to fill the value.
    virtual void* TryConvert(IParam& param, bool forWriting) = 0;
    virtual void _VtblAnchor() const;
};

// Makes converters to one target type.
class DynamicConverterFactory {
public:
    virtual ~DynamicConverterFactory();
    // A new converter for the parameter, or null when the factory cannot convert from what it
    // holds. Leaves the parameter unchanged.
    virtual std::unique_ptr<AbstractDynamicConverter> CreateConverter(IParam& param) const = 0;
    virtual void _VtblAnchor() const;
};

class IParam {
public:
    IParam();
    IParam(const IParam&) = delete;
    IParam& operator=(const IParam&) = delete;
    virtual ~IParam();

    // Sets the value from the reader's current node; `type` is the field type the caller
    // expects.
    virtual void ReadValue(const IObjectReader& reader, FieldType type) = 0;
    // Writes the value as one element; `format` may be null.
    virtual void WriteValue(IObjectWriter& writer, const IFldFormat* format) const = 0;
    // The field type of the value; code 0 when there is none.
    virtual FieldType Type() const = 0;
    // Whether TryCastTo offers the type (the value may still fail to convert).
    virtual bool CanBeCastedTo(const TypeIndex& type) const = 0;
    // The address of a value of exactly that type standing for the parameter's value, or
    // null. The callee may change it until Restore.
    virtual void* TryCastTo(const TypeIndex& type) = 0;

    // The attached converter's WriteBack, then DoRestore.
    void Restore();

    AbstractDynamicConverter* Converter() const { return converter_.get(); }
    // Attaches the converter and returns the one it replaces.
    std::unique_ptr<AbstractDynamicConverter> AttachConverter(
        std::unique_ptr<AbstractDynamicConverter> converter);

protected:
    // Writes back what was changed through addresses TryCastTo handed out.
    virtual void DoRestore();

private:
    std::wstring text_;
    std::unique_ptr<AbstractDynamicConverter> converter_;
};

}  // namespace detail
}  // namespace ovra
