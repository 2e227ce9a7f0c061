// The hiding rules of the configuration store. The rules come from the parameter
// "Управление облаком.Параметризация.СкрытиеПаролей", a JSON array of objects
//  {"filter": pattern, "types": kind bit or array of bits, "name": pattern, "and_op": bool}
// or, when it is absent or broken, the two default rules: the whole value of kind 3, and the
// quoted values after a colon in a password map (kind 102).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/config/cloud_config_type.h"
#include "base/text/regexp.h"

namespace ovra {

class AnyValue;

class PasswordFilter {
public:
    // The pattern searched in the value; a rule without it is never applied.
    std::optional<RegExp> filter;
    // OR of CloudConfigType2Bit of the kinds the rule is for; 0 sets no kind condition.
    uint64_t types = 0;
    // A pattern the whole name must match; absent sets no name condition.
    std::optional<RegExp> name;
    // With both conditions present: both must hold (else either one suffices).
    bool andOp = false;

    // Whether the rule is to be applied to a parameter of that name and kind.
    bool AppliesTo(StringView parameterName, CloudConfigType type) const;
};

namespace detail {

// The two default rules, in order: "^.*$" for kind 3, "(\":\s*\")([^\"]*)(\")" for kind 102.
std::vector<PasswordFilter> DefaultPasswordFilters();

// The rules of the configured value. `parameter` names the parameter in the error records.
// Nothing when the value is not a non-empty array or an element cannot be built (after the
// error record "Ошибка разбора фильтра паролей из параметра ..."); elements that are not
// objects are skipped.
std::optional<std::vector<PasswordFilter>> ParsePasswordFilters(const std::wstring& parameter,
                                                                const AnyValue& value);

// Applies the rules in order, each to the result of the one before: matches of an applicable
// rule's pattern become `hash` (keeping groups 1 and 3 of a three-group match, group 1 of a
// two-group one).
std::wstring ApplyPasswordFilters(const std::vector<PasswordFilter>& filters, StringView name,
                                  StringView value, CloudConfigType type, const std::wstring& hash);

}  // namespace detail
}  // namespace ovra
