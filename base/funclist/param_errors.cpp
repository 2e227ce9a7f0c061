/*
 * Formats the errors for parameter values that do not fit, are not set or are null. The functions
 * are declared noreturn, so the helper each one ends with has to throw.
 */
#include "base/funclist/param_errors.h"

#include "base/funclist/param_casts.h"
#include "base/text/error_log.h"

namespace ovra::detail {

// The first placeholder takes the source type and the second the target; swapped arguments would
// reverse the message's meaning.
void ThrowParamRangeError(const std::type_info& source, const std::type_info& target) {
    ThrowInternalErrorFormat(
        L"Ошибка инициализации значения параметра. Значение параметра типа \"%1%\" выходит за "
        L"пределы допустимых значений типа \"%2%\"!!!",
        NativeTypeName(source), NativeTypeName(target));
}

void ThrowParamNotInitializedError(const std::type_info& stored) {
    ThrowInternalErrorFormat(
        L"Ошибка инициализации значения параметра. Значение параметра типа \"%1%\" не "
        L"проинициализировано!",
        NativeTypeName(stored));
}

void ThrowParamNullValueError() {
    ThrowInternalError(L"Ошибка при восстановлении параметра целочисленного типа: null-значение");
}

}  // namespace ovra::detail
