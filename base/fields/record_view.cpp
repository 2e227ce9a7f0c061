/*
 * Turns a lookup by position or name into a call of the virtual AtImpl, or into a logged
 * exception. A position is checked against the count first, while an index from IndexOfImpl is
 * passed on unchecked, so an override must return one below the count.
 */
#include "base/fields/record_view.h"

#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/translation.h"

namespace ovra {
namespace {

// Logs the message, then throws E with code -1 and the internal-error user message.
template <class E>
[[noreturn]] void LogAndThrow(const std::wstring& message) {
    // Logged before the throw, so the message is recorded even when a caller catches the
    // exception.
    ErrorMsg(message);
    throw E(-1, message, rk(StringView(INTERNAL_SERVER_ERROR_MSG)));
}

}  // namespace

const IFieldView& IRecordView::At(unsigned long index) const {
    const unsigned long count = FieldsCountImpl();
    if (index < count) return AtImpl(index);
    LogAndThrow<IndexOutOfBoundsException>(
        Format(StringView(L"Индекс поля вышел за границу: %1% >= %2%"), index, count));
}

const IFieldView& IRecordView::At(const StringView& name) const {
    if (const auto index = IndexOfImpl(name)) return AtImpl(*index);
    LogAndThrow<FieldNotFoundException>(
        Format(StringView(L"Ошибка! Имя поля \"%1%\" не найдено в результате запроса к БД!"),
               std::wstring(name.data(), name.size())));
}

boost::optional<unsigned long> IRecordView::IndexOfImpl(const StringView& name) const {
    const unsigned long count = FieldsCountImpl();
    for (unsigned long i = 0; i < count; ++i)
        if (AtImpl(i).GetName() == name) return i;
    return boost::none;
}

}  // namespace ovra
