// The paging record "Навигация": how callers pass a navigation as a record.
//
//   ovra::Record paging;
//   paging.AddInt64(L"Offset", 10);
//   paging.AddInt64(L"Limit", 5);
//   ovra::bl::GetNavigationParam(paging).Offset();   // 10; has-more true by default
//
// Fields: a page has "РазмерСтраницы", "Страница", "ЕстьЕще"; an offset "Limit", "Offset",
// "ЕстьЕще"; a position "Position" (a record, null without one), "Limit", "Order" ("after",
// "before", "both"), "HaveMore". Errors are internal errors (ovra::Exception, code -1) with
// the texts of each missing or wrong attribute.
#pragma once

#include "base/records/navigation.h"
#include "base/records/record.h"

namespace ovra::bl {

dbi::Navigation GetNavigationParam(const Record& record);
// Page, offset and position navigations; "Сериализация неподдерживаемого типа навигации: %1%"
// for the others.
Record CreateNavigationParam(const dbi::Navigation& navigation);
// The record set of a multi-root navigation: the roots' fields with "nav" moved to the end as
// a record (type 20) holding each root's paging record. Other kinds raise the navigation's
// property error for "Roots".
RecordSet CreateMultiNavigationParam(const dbi::Navigation& navigation);

}  // namespace ovra::bl
