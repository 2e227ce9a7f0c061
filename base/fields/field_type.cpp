/*
 * Turns field type numbers into display names and decides which types are related. Names come from
 * a table indexed by the number, while the relations are worked out from two small helpers and a
 * switch. The two relations differ: being in one family is symmetric and holds for equal types,
 * while compatibility has a direction. Nothing here keeps state.
 */
#include "base/fields/field_type.h"

namespace ovra {
namespace {

// Entry i names type i + 1, so an entry added or dropped in the middle shifts every name after it.
// Numbers without a name keep "?" to hold their place; with too few entries the tail would be null
// pointers.
constexpr const wchar_t* kFieldTypeDisplayNames[58] = {
    L"логическое",
    L"?",
    L"число целое 8 бит",
    L"число целое 16 бит",
    L"число целое 32 бит",
    L"число целое 64 бит",
    L"число вещественное",
    L"число вещественное двойной точности",
    L"деньги",
    L"?",
    L"строка",
    L"флаги",
    L"?",
    L"перечисляемое",
    L"дата",
    L"время",
    L"дата и время",
    L"двоичные данные",
    L"файл",
    L"запись",
    L"выборка",
    L"иерархия",
    L"связь N к 1",
    L"связь 1 к N",
    L"условная связь расширения - главная таблица",
    L"условная связь расширения - дочерняя таблица",
    L"безусловная связь расширения - главная таблица",
    L"безусловная связь расширения - дочерняя таблица",
    L"связь 1 к 1 - главная таблица",
    L"связь 1 к 1 - дочерняя таблица",
    L"связь расширения по требованию - дочерняя таблица",
    L"связь расширения по требованию - главная таблица",
    L"?",
    L"универсальный уникальный идентификатор",
    L"XML",
    L"Массив чисел целых 64 бит",
    L"Массив текста",
    L"Массив чисел целых 16 бит",
    L"Массив чисел целых 32 бит",
    L"Логический массив",
    L"Массив денег",
    L"Массив универсальных уникальных идентификаторов",
    L"Массив дат",
    L"Массив времени",
    L"Массив даты-время",
    L"Массив вещественных чисел",
    L"Массив вещественных чисел двойной точности",
    L"идентификатор",
    L"?",
    L"?",
    L"файл-rpc",
    L"?",
    L"?",
    L"?",
    L"?",
    L"Ассоциативный массив",
    L"временной интервал",
    L"Массив временных интервалов",
};

// The returned numbers serve only to be compared with each other; 0 means that the type has no
// family.
int Family(FieldType type) {
    switch (type) {
        case ftINT8:
        case ftINT16:
        case ftINT32:
        case ftINT64:
            return 1;
        case ftFLOAT:
        case ftDOUBLE:
            return 2;
        case ftINT64_ARRAY:
        case ftINT16_ARRAY:
        case ftINT32_ARRAY:
            return 3;
        case ftFLOAT_ARRAY:
        case ftDOUBLE_ARRAY:
            return 4;
        default:
            return 0;
    }
}

bool IsInteger(int type) { return type >= 3 && type <= 6; }

}  // namespace

const wchar_t* FieldTypeName(FieldType type) {
    // Guards the index: type 0 would read entry -1.
    if (type < 1 || type > 58) return L"?";
    return kFieldTypeDisplayNames[type - 1];
}

bool IsSameFieldFamily(FieldType a, FieldType b) {
    if (a == b) return true;
    const int family = Family(a);
    // Without the test for 0, two unrelated types such as text and date would count as one family.
    return family != 0 && family == Family(b);
}

bool IsCompatible(FieldType a, FieldType b) {
    const auto isLinkLike = [](int type) {
        return type == 22 || type == 23 || type == 30 || type == 49;
    };
    // Integers and link-like types stand for each other both ways, whatever the integer's width.
    if (IsInteger(a) && isLinkLike(b)) return true;
    if (isLinkLike(a) && IsInteger(b)) return true;
    // Integers widen, so 3 may stand for 6 but not 6 for 3; the pair 5 and 6 goes both ways. The
    // cast allows a case for 2, which has no enumerator.
    switch (static_cast<int>(a)) {
        case 3:
            return b == 4 || b == 5 || b == 6;
        case 4:
            return b == 5 || b == 6;
        case 5:
            return b == 6;
        case 6:
            return b == 5;
        case 7:
            return b == 8;
        case 8:
            return b == 7;
        case 2:
            return b == 26 || b == 28;
        default:
            return false;
    }
}

}  // namespace ovra
