/*
 * Converts navigations to paging records and back. Reading chooses the kind by the field that is
 * present, trying "Страница", then "Position", then "Offset", so the earlier one wins when a
 * record has several. Writing switches on the navigation's type and uses field names the reader
 * accepts, so a written record can be read back. A multi-root navigation is written row by row,
 * with the single-navigation writer called for each root.
 */
#include "base/records/paging_record.h"

#include <boost/algorithm/string/case_conv.hpp>

#include "base/recordset/record_set.h"
#include "base/text/error_log.h"

namespace ovra::bl {
namespace {

// The placeholder takes the name of the missing field.
constexpr wchar_t kMissingAttribute[] =
    L"Не найден обязательный атрибут записи \"Навигация\" \"%1%\"!";

bool ReadHasMore(const Record& record) {
    // The first name present decides, even if a later one holds another value. "HasMore" is
    // accepted here but not produced by the writer below.
    for (const wchar_t* name : {L"ЕстьЕще", L"HaveMore", L"HasMore"})
        if (const IField* field = record.TestField(StringView(name))) return field->GetBool();
    return true;
}

// The direction value of a text, -1 when the table has none.
int DirectionOf(const std::wstring& text, std::initializer_list<const wchar_t*> forward,
                std::initializer_list<const wchar_t*> backward, const wchar_t* both) {
    // The text is lowered before comparing, so "After" matches "after"; the names passed in must
    // therefore be lower case. The results 0, 1 and 2 are also the positions in the `orders` table
    // of CreateNavigationParam and must stay in step with it.
    const std::wstring lower = boost::algorithm::to_lower_copy(text);
    for (const wchar_t* name : forward)
        if (lower == name) return 0;
    for (const wchar_t* name : backward)
        if (lower == name) return 1;
    return lower == both ? 2 : -1;
}

int ReadDirection(const Record& record) {
    // "Order" outranks "Direction": when it is present, a wrong value raises an error and
    // "Direction" is not tried.
    if (const IField* order = record.TestField(StringView(L"Order"))) {
        const std::wstring text = order->GetString();
        const int value = DirectionOf(text, {L"after", L"asc"}, {L"before", L"desc"}, L"both");
        if (value < 0)
            detail::ThrowInternalErrorFormat(
                L"Атрибут записи \"Навигация\" \"Order\" имееет некорректное значение \"%1%\"!",
                text);
        return value;
    }
    // With both fields absent, the error names "Direction".
    const IField* direction = record.TestField(StringView(L"Direction"));
    if (!direction) detail::ThrowInternalErrorFormat(kMissingAttribute, std::wstring(L"Direction"));
    const std::wstring text = direction->GetString();
    const int value = DirectionOf(text, {L"forward"}, {L"backward"}, L"bothways");
    if (value < 0)
        detail::ThrowInternalErrorFormat(
            L"Атрибут записи \"Навигация\" \"Direction\" имееет некорректное значение \"%1%\"!",
            text);
    return value;
}

unsigned long ReadLimit(const Record& record) {
    const IField* field = record.TestField(StringView(L"Limit"));
    if (!field) detail::ThrowInternalErrorFormat(kMissingAttribute, std::wstring(L"Limit"));
    const long limit = field->GetLong();
    // Zero is refused here, whereas a page size of zero is accepted below.
    if (limit <= 0)
        detail::ThrowInternalError(
            L"Атрибут записи \"Навигация\" \"Limit\", который отвечает за количество "
            L"запрашиваемых записей, должен быть положительным!");
    return static_cast<unsigned long>(limit);
}

}  // namespace

dbi::Navigation GetNavigationParam(const Record& record) {
    const bool hasMore = ReadHasMore(record);
    if (const IField* page = record.TestField(StringView(L"Страница"))) {
        const IField* size = record.TestField(StringView(L"РазмерСтраницы"));
        // -1 stands for an absent field, so a missing size and a negative one end in the same
        // error.
        const long recordsOnPage = size ? size->GetLong() : -1;
        if (recordsOnPage < 0)
            detail::ThrowInternalError(
                L"Не найден обязательный атрибут записи  \"Навигация\" \"РазмерСтраницы\", "
                L"который отвечает за количество записей на странице и должен быть "
                L"неотрицательным!");
        return dbi::Navigation(dbi::NavigationPageTag{}, static_cast<unsigned long>(recordsOnPage),
                               page->GetInt(), hasMore);
    }
    if (const IField* position = record.TestField(StringView(L"Position"))) {
        // The direction is read before the limit, so when both are wrong the caller sees the error
        // about the direction.
        const auto direction = dbi::NavigationDirection(ReadDirection(record));
        // Null means a position without a key and is valid. It differs from a record with no
        // fields, which is refused below.
        if (position->IsNull())
            return dbi::Navigation(dbi::NavigationPositionTag{}, ReadLimit(record), direction,
                                   hasMore);
        const Record& key = position->Ref<Record>();
        if (key.Count() == 0)
            detail::ThrowInternalError(
                L"В поле \"Position\" должен быть указан непустой список ключевых полей!");
        return dbi::Navigation(dbi::NavigationPositionTag{}, key, ReadLimit(record), direction,
                               hasMore);
    }
    // This is the last kind tried. A record with none of the three deciding fields is therefore
    // reported as lacking "Страница", not "Offset".
    const IField* offset = record.TestField(StringView(L"Offset"));
    if (!offset)
        detail::ThrowInternalError(
            L"Не найден обязательный атрибут записи \"Навигация\" \"Страница\", который "
            L"отвечает за номер выводимой страницы!");
    const int offsetValue = offset->GetInt();
    return dbi::Navigation(dbi::NavigationOffsetTag{}, offsetValue, ReadLimit(record), hasMore);
}

Record CreateNavigationParam(const dbi::Navigation& navigation) {
    Record record;
    switch (navigation.Type()) {
        case dbi::ntPAGE:
            record.AddInt64(L"РазмерСтраницы", static_cast<long>(navigation.RecsOnPage()));
            record.AddInt64(L"Страница", navigation.Page());
            record.AddBoolean(L"ЕстьЕще", navigation.IsNext());
            return record;
        case dbi::ntOFFSET:
            record.AddInt64(L"Limit", static_cast<long>(navigation.Limit()));
            record.AddInt64(L"Offset", navigation.Offset());
            record.AddBoolean(L"ЕстьЕще", navigation.IsNext());
            return record;
        case dbi::ntPOSITION: {
            // Indexed by the navigation's order value: 0 is "after", 1 is "before", 2 is "both".
            static const wchar_t* const orders[] = {L"after", L"before", L"both"};
            const int order = navigation.Order();
            // This check has to come before the lookup, as a value outside 0 to 2 would read past
            // the table.
            if (order < 0 || order > 2)
                detail::ThrowInternalErrorFormat(
                    L"Сериализация неожидаемого типа порядка навигации: %1%",
                    std::to_wstring(order));
            // The field is added even when there is no key and then stays null. The reader needs
            // it to recognise a position, and takes the null as "no key".
            IField& position = record.AppendField(L"Position", ftRECORD, 0);
            if (const std::shared_ptr<Record> key = navigation.Position()) position.Set(*key);
            record.AddInt64(L"Limit", static_cast<long>(navigation.Limit()));
            record.AddString(L"Order", orders[order]);
            record.AddBoolean(L"HaveMore", navigation.IsNext());
            return record;
        }
        // Null and multi-root navigations end here; the message has the type's number.
        default:
            detail::ThrowInternalErrorFormat(L"Сериализация неподдерживаемого типа навигации: %1%",
                                             std::to_wstring(navigation.Type()));
    }
}

RecordSet CreateMultiNavigationParam(const dbi::Navigation& navigation) {
    // Asking for the roots first makes other kinds fail before anything is built. The reference
    // belongs to `navigation`, which outlives this call's use of it.
    const RecordSet& roots = navigation.RootsRecordSet();
    auto format = CreateRecFormat();
    format->AddRecordFormat(*roots.Format());
    // The field changes type from navigation to record, so it is dropped and added again, which
    // also moves it to the end.
    format->Remove(std::wstring(L"nav"));
    format->Add(std::wstring(L"nav"), ftRECORD, 0);
    RecordSet result(format, std::wstring());
    for (unsigned long row = 0; row < roots.Size(); ++row) {
        const Record& root = roots.Row(row);
        Record& written = result.AddRow();
        // The id may be an integer, a text, an ObjectId or a JSON value, so it is carried over
        // field to field without naming a type.
        written[L"id"].Assign(root[L"id"]);
        // A root that is itself null or multi-root makes this call raise, and the whole conversion
        // fails with it.
        written[L"nav"].Set(CreateNavigationParam(root[L"nav"].Ref<dbi::Navigation>()));
    }
    return result;
}

}  // namespace ovra::bl
