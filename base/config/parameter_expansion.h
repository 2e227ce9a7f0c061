// Expansion and validation of parameter sets before they are applied to the store.
//
// A composite parameter (kind 0 or 666) holds a list of name=value items, optionally after a
// "label: " prefix: host=db1 port=5432 user='app user'. Expansion adds one sub-parameter per
// item with a non-empty value, named parameter.item, kind 0, unless the set already holds
// that name. Validation parses every password map (102) and cluster description (103).
//
//   ovra::ParameterSet set{{L"db", {L"host=h1 port=5432", ovra::CloudUntyped}}};
//   ovra::ExpandSections(set);   // adds db.host = h1, db.port = 5432
//   ovra::ValidateParams(set);   // throws when a map or a description is broken
#pragma once

#include <string>
#include <vector>

#include "base/config/cloud_config_type.h"

namespace ovra {

// Adds the sub-parameters of every composite parameter in the set; never removes or changes
// an entry. Parameters whose name contains "Базовая конфигурация." are not expanded. An
// error while deciding about one parameter is logged and leaves that parameter alone.
void ExpandSections(ParameterSet& set);

// Appends, for every item of the text from left to right, its name and then its value: for
// a quoted item the whole text between the quotes (escapes kept as written), else the run
// of characters up to the next blank (possibly empty).
void SplitParamStr(std::vector<std::wstring>& out, const std::wstring& text);

// Throws the internal error "В параметрах конфигурации обнаружены ошибки:\n" + one entry per
// broken parameter, joined by ";\n", after checking the whole set.
void ValidateParams(const ParameterSet& set);

}  // namespace ovra
