/*
 * Translates field types to their written names and names back to types, using two fixed tables.
 * Each table is copied into a map on first use, and every lookup goes through those maps. The Try
 * forms answer an unknown key with an absent result; the plain forms call them and log and throw
 * instead. The directions are not inverse: several types share a name, and a name is read as one
 * type, so type 3 is written "Число целое" and comes back as 6.
 */
#include "base/serialization/field_type_names.h"

#include <map>

#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/text/translation.h"

namespace ovra {

namespace {

class RPCTypeSystemExceptionConversionMap : public Exception {
    OVRA_EXCEPTION_CLASS(RPCTypeSystemExceptionConversionMap, Exception)
};

// Logs the message before throwing it. Being [[noreturn]], it lets TypeName and TypeConstant end
// without a return after the call.
[[noreturn]] void ThrowConversionError(const std::wstring& message) {
    ErrorMsg(message);
    throw RPCTypeSystemExceptionConversionMap(-1, message, rk(INTERNAL_SERVER_ERROR_MSG));
}

// One row of either table, with the type as a plain number that is cast to FieldType when the maps
// are built. A new name has to go into both tables if what is written is to be read back.
struct TypeNameEntry {
    int type;
    const wchar_t* name;
};

// The name written for each type. Types missing here (10, 24, 27, 29, 32, 33, 50, 54, 55)
// have no written form.
constexpr TypeNameEntry kTypeNames[] = {
    {1, L"Логическое"},
    {2, L"Идентификатор"},
    {3, L"Число целое"},
    {4, L"Число целое"},
    {5, L"Число целое"},
    {6, L"Число целое"},
    {7, L"Число вещественное"},
    {8, L"Число вещественное"},
    {9, L"Деньги"},
    {11, L"Строка"},
    {12, L"Флаги"},
    {13, L"Маска флагов"},
    {14, L"Перечисляемое"},
    {15, L"Дата"},
    {16, L"Время"},
    {17, L"Дата и время"},
    {18, L"Двоичное"},
    {19, L"Файл"},
    {20, L"Запись"},
    {21, L"Выборка"},
    {22, L"Иерархия"},
    {23, L"Связь"},
    {25, L"Условная связь расширения"},
    {26, L"Число целое"},
    {28, L"Число целое"},
    {30, L"Число целое"},
    {31, L"Число целое"},
    {34, L"UUID"},
    {35, L"XML"},
    {36, L"Массив чисел"},
    {37, L"Текстовый массив"},
    {38, L"Массив чисел"},
    {39, L"Массив чисел"},
    {40, L"Логический массив"},
    {41, L"Массив денег"},
    {42, L"Массив UUID"},
    {43, L"Массив даты"},
    {44, L"Массив времени"},
    {45, L"Массив даты-времени"},
    {46, L"Вещественный массив"},
    {47, L"Вещественный массив"},
    {48, L"Идентификатор"},
    {49, L"Число целое"},
    {51, L"Файл-rpc"},
    {52, L"Сортировка"},
    {53, L"Навигация"},
    {56, L"JSON-объект"},
    {57, L"Временной интервал"},
    {58, L"Массив временных интервалов"},
    {59, L"Результат навигации"},
};

// The type each name is read as; "Текст" is accepted besides "Строка".
constexpr TypeNameEntry kNameTypes[] = {
    {6, L"Число целое"},
    {8, L"Число вещественное"},
    {1, L"Логическое"},
    {9, L"Деньги"},
    {11, L"Текст"},
    {11, L"Строка"},
    {14, L"Перечисляемое"},
    {12, L"Флаги"},
    {13, L"Маска флагов"},
    {15, L"Дата"},
    {16, L"Время"},
    {17, L"Дата и время"},
    {57, L"Временной интервал"},
    {18, L"Двоичное"},
    {20, L"Запись"},
    {21, L"Выборка"},
    {23, L"Связь"},
    {22, L"Иерархия"},
    {19, L"Файл"},
    {34, L"UUID"},
    {35, L"XML"},
    {51, L"Файл-rpc"},
    {56, L"JSON-объект"},
    {48, L"Идентификатор"},
    {36, L"Массив чисел"},
    {37, L"Текстовый массив"},
    {40, L"Логический массив"},
    {43, L"Массив даты"},
    {45, L"Массив даты-времени"},
    {44, L"Массив времени"},
    {58, L"Массив временных интервалов"},
    {47, L"Вещественный массив"},
    {41, L"Массив денег"},
    {42, L"Массив UUID"},
    {52, L"Сортировка"},
    {53, L"Навигация"},
    {59, L"Результат навигации"},
    {25, L"Условная связь расширения"},
};

// Built once, on the first call, and initialised safely even if threads race to it. The views
// refer to string literals, which live as long as the program, so results can be kept.
const std::map<FieldType, StringView>& TypeToName() {
    static const std::map<FieldType, StringView> map = [] {
        std::map<FieldType, StringView> m;
        // emplace keeps the first entry for a key, so a second row for the same type would be
        // ignored without an error.
        for (const auto& e : kTypeNames) m.emplace(static_cast<FieldType>(e.type), e.name);
        return m;
    }();
    return map;
}

const std::map<StringView, FieldType>& NameToType() {
    static const std::map<StringView, FieldType> map = [] {
        std::map<StringView, FieldType> m;
        // Here the name is the key, so two names may lead to one type, as "Текст" and "Строка"
        // both give 11. Repeating a name would leave only its first row in effect.
        for (const auto& e : kNameTypes) m.emplace(e.name, static_cast<FieldType>(e.type));
        return m;
    }();
    return map;
}

}  // namespace

boost::optional<StringView> ConversionMap::TryTypeName(FieldType type) {
    const auto& map = TypeToName();
    const auto found = map.find(type);
    if (found == map.end()) return boost::none;
    return found->second;
}

StringView ConversionMap::TypeName(FieldType type) {
    if (auto name = TryTypeName(type)) return *name;
    ThrowConversionError(L"Неизвестная константа типа поля.");
}

// The match is exact: a different letter case or an extra space gives an absent result.
boost::optional<FieldType> ConversionMap::TryTypeConstant(const StringView& name) {
    const auto& map = NameToType();
    const auto found = map.find(name);
    if (found == map.end()) return boost::none;
    return found->second;
}

FieldType ConversionMap::TypeConstant(const StringView& name) {
    if (auto type = TryTypeConstant(name)) return *type;
    ThrowConversionError(
        Format(L"Неизвестная строковая константа типа поля %1%", name.to_string()));
}

}  // namespace ovra
