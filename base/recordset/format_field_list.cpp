#include "base/recordset/format_field_list.h"

#include "base/fields/field_exceptions.h"
#include "base/text/error_log.h"

namespace ovra {

const wchar_t* FieldTypeDisplayName(FieldType type) {
    switch (type) {
        case ftBOOL:
            return L"Логическое";
        case ftINT8:
        case ftINT16:
        case ftINT32:
        case ftINT64:
            return L"Число целое";
        case ftFLOAT:
        case ftDOUBLE:
            return L"Число вещественное";
        case ftMONEY:
            return L"Деньги";
        case ftSTRING:
            return L"Строка";
        case ftFLAGS:
            return L"Флаги";
        case ftFLAGS_MASK:
            return L"Маска флагов";
        case ftENUM:
            return L"Перечисляемое";
        case ftDATE:
            return L"Дата";
        case ftTIME:
            return L"Время";
        case ftDATE_TIME:
            return L"Дата и время";
        case ftBLOB:
            return L"Файл";
        case ftRECORD:
            return L"Запись";
        case ftRECORD_SET:
            return L"Выборка";
        case ftUUID:
            return L"UUID";
        case ftINT64_ARRAY:
        case ftINT16_ARRAY:
        case ftINT32_ARRAY:
            return L"Массив чисел";
        case ftSTRING_ARRAY:
            return L"Текстовый массив";
        case ftBOOL_ARRAY:
            return L"Логический массив";
        case ftMONEY_ARRAY:
            return L"Массив денег";
        case ftUUID_ARRAY:
            return L"Массив UUID";
        case ftDATE_ARRAY:
            return L"Массив даты";
        case ftTIME_ARRAY:
            return L"Массив времени";
        case ftDATE_TIME_ARRAY:
            return L"Массив даты-времени";
        case ftFLOAT_ARRAY:
        case ftDOUBLE_ARRAY:
            return L"Вещественный массив";
        case ftOBJECT_ID:
            return L"Идентификатор";
        case ftRPC_FILE:
            return L"Файл-rpc";
        case ftANY_VALUE:
            return L"JSON-объект";
        case ftTIME_INTERVAL:
            return L"Временной интервал";
        case ftTIME_INTERVAL_ARRAY:
            return L"Массив временных интервалов";
        case ftNAVIGATION_RESULT:
            return L"Результат навигации";
        default:
            detail::ThrowInternalError(L"Неизвестная константа типа поля.");
    }
}

std::wstring FormatFieldEntry(const RecordFormat& format, unsigned long index) {
    if (index >= format.Count()) {
        detail::ThrowError<ValueIsOutOfRangeException>(
            L"Индекс %1% выходит за пределы количества полей записи: %2%", index, format.Count());
    }
    const IFldFormat& field = format.GetUnchecked(index);
    return L" \"" + field.Name() + L"\" : \"" + FieldTypeDisplayName(field.Type()) + L"\" ";
}

std::wstring FormatFieldList(const RecordFormat& format) {
    const unsigned long count = format.Count();
    if (count == 0) return L" { } ";
    std::wstring text = L"{" + FormatFieldEntry(format, 0);
    for (unsigned long i = 1; i < count; ++i) text += L" , " + FormatFieldEntry(format, i);
    return text + L"}";
}

}  // namespace ovra
