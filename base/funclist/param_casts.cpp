/*
 * Turns parameters into addresses of the native types a method expects, and raises the errors for
 * those that do not fit. The casts share TryCastWithConverter, which tries the parameter itself
 * and then a registered converter; the throwing variants differ in their message and in whether
 * the value is to be read or filled. After the call, RestoreAll carries changes made through these
 * addresses back into the parameters.
 */
#include "base/funclist/param_casts.h"

#include "base/funclist/dynamic_converter_registry.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"

namespace ovra::detail {

std::wstring NativeTypeName(const std::type_info& type) {
    const char* name = type.name();
    // Some ABIs put this mark before a type's name; it is not part of the name.
    if (*name == '*') ++name;
    return DecodeFromASCII(name);
}

// The pointers, result included, must not be null, as they are used unchecked.
void RestoreAll(const ArrayView<IParam*>& params, IParam* result) {
    for (IParam* param : params) param->Restore();
    result->Restore();
}

void* TryCastWithConverter(const std::type_info& type, IParam& param, bool forWriting) {
    const TypeIndex target(type);
    // A type the parameter offers itself wins, so no converter is looked up or attached for it.
    if (void* own = param.TryCastTo(target)) return own;
    if (!DynamicConverterRegistry::Instance().TryApplyConverter(target, param)) return nullptr;
    // Relies on a successful TryApplyConverter leaving a converter attached. The conversion can
    // still yield null, which the callers below treat like a wrong type.
    return param.Converter()->TryConvert(param, forWriting);
}

void* CastWithConverterOrThrowError(const std::type_info& type, IParam& param,
                                    StringView methodName) {
    if (void* value = TryCastWithConverter(type, param, false)) return value;
    ThrowInternalErrorFormat(
        L"Задан неверный тип одного из параметров при вызове метода \"%1%\"! Требуемый тип \"%2%\"",
        methodName, NativeTypeName(type));
}

void* ExtractParameterOrThrowParameterTypeError(IParam& param, unsigned long index,
                                                const std::type_info& type) {
    if (void* value = TryCastWithConverter(type, param, false)) return value;
    ThrowInternalErrorFormat(L"Задан неверный тип параметра номер %1%! Требуемый тип \"%2%\"",
                             index, NativeTypeName(type));
}

void* ExtractResultOrThrowResultTypeError(IParam& result, const StringView& methodName,
                                          const std::type_info& type) {
    // Passes true because the method is about to fill the result, whereas arguments are cast with
    // false for reading.
    if (void* value = TryCastWithConverter(type, result, true)) return value;
    ThrowInternalErrorFormat(
        L"Задан неверный тип параметра возврата при вызове метода \"%1%\"! Требуемый тип \"%2%\"",
        methodName, NativeTypeName(type));
}

void AssertNumberOfArguments(const StringView& methodName, unsigned long required,
                             unsigned long passed) {
    // Too many arguments fail just like too few: with 2 required, both 1 and 3 throw.
    if (required == passed) return;
    ThrowInternalErrorFormat(
        L"При вызове метода \"%1%\" передано неверное количество параметров! Требуемое "
        L"количество: %2%, фактически передано: %3%. Возможно, была выбрана неправильная "
        L"перегрузка метода бизнес-логики.",
        methodName, required, passed);
}

void ThrowNotNullableError(const std::type_info& type) {
    ThrowInternalErrorFormat(L"Невозможно привести нулевое значение к типу \"%1%\"!",
                             NativeTypeName(type));
}

// The target type comes first in both the parameters and the message; swapped arguments would
// compile and report the conversion backwards.
void ThrowUnableToSetNullError(const std::type_info& target, const std::type_info& source) {
    ThrowInternalErrorFormat(
        L"Невозможно привести данные к типу \"%1%\" из типа \"%2%\" так как данные не "
        L"инициализированы",
        NativeTypeName(target), NativeTypeName(source));
}

void ThrowUnableToSerializeNullError(const std::type_info& target, const std::type_info& source) {
    ThrowInternalErrorFormat(
        L"Невозможно десериализовать данные типа \"%1%\" из типа \"%2%\" так как данные не "
        L"инициализированы",
        NativeTypeName(target), NativeTypeName(source));
}

}  // namespace ovra::detail
