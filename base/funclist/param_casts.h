// Binding native functions to parameter objects: argument-count checks, typed addresses of
// parameter values (through the dynamic converters when a parameter cannot give the type
// itself), restoring parameters after the call, and the errors of null values.
//
//   using namespace ovra::detail;
//   void Add(const ovra::ArrayView<IParam*>& params, IParam* result) {   // Obj.Add(a, b)
//       AssertNumberOfArguments(L"Obj.Add", 2, params.size());
//       long& a = *static_cast<long*>(
//           ExtractParameterOrThrowParameterTypeError(*params[0], 0, typeid(long)));
//       long& b = *static_cast<long*>(
//           ExtractParameterOrThrowParameterTypeError(*params[1], 1, typeid(long)));
//       long& r = *static_cast<long*>(
//           ExtractResultOrThrowResultTypeError(*result, L"Obj.Add", typeid(long)));
//       r = a + b;
//       RestoreAll(params, result);
//   }
//
// Every error is an ovra::Exception with code -1 and the internal-error user message,
// written to the error log first. Type names in messages are the platform's run-time names.
#pragma once

#include <string>
#include <typeinfo>

#include "base/funclist/param.h"
#include "base/text/array_view.h"
#include "base/text/string_view.h"

namespace ovra::detail {

// The run-time name of the type as wide text, without a leading "*".
std::wstring NativeTypeName(const std::type_info& type);

// Restore() on every parameter in index order, then on the result (not null).
void RestoreAll(const ArrayView<IParam*>& params, IParam* result);

// The parameter's own TryCastTo; else a converter from the registry; null when neither gives
// the type.
void* TryCastWithConverter(const std::type_info& type, IParam& param, bool forWriting);
// As TryCastWithConverter for reading; throws instead of returning null.
void* CastWithConverterOrThrowError(const std::type_info& type, IParam& param,
                                    StringView methodName);
void* ExtractParameterOrThrowParameterTypeError(IParam& param, unsigned long index,
                                                const std::type_info& type);
// For writing: the result is fetched in order to be filled.
void* ExtractResultOrThrowResultTypeError(IParam& result, const StringView& methodName,
                                          const std::type_info& type);

void AssertNumberOfArguments(const StringView& methodName, unsigned long required,
                             unsigned long passed);

[[noreturn]] void ThrowNotNullableError(const std::type_info& type);
[[noreturn]] void ThrowUnableToSetNullError(const std::type_info& target,
                                            const std::type_info& source);
[[noreturn]] void ThrowUnableToSerializeNullError(const std::type_info& target,
                                                  const std::type_info& source);

}  // namespace ovra::detail
