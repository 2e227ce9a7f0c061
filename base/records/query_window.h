// The window of rows a query fetches for a navigation: how many rows and from which one,
// with one extra row when the caller wants to know whether more rows exist.
//
//   unsigned long limit = 0, offset = 0;
//   ovra::bl::CalcLimitOffset(ovra::dbi::Navigation(10, 2, true), limit, offset, 100);
//   // offset 20, limit 11
#pragma once

#include "base/records/navigation.h"

namespace ovra::bl {

// A page of -1 is the last page; a negative offset counts back from the end. No paging
// raises "При построении запроса передана пустая навигация!", other kinds "Построение
// запроса с неподдерживаемым типом иерархии: %1%" (internal errors, code -1).
void CalcLimitOffset(const dbi::Navigation& navigation, unsigned long& limit, unsigned long& offset,
                     unsigned long total);

}  // namespace ovra::bl
