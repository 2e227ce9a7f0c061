// One stored configuration parameter: its declared kind, its text and the typed value read
// from the text; the parameter map (the store's snapshot) and the converters behind the
// typed reads.
//
//   ovra::ConfigParameter p(L"42", ovra::CloudNumber);          // typed value: long 42
//   auto d = ovra::detail::ParameterValueAs<double>(p);  // 42.0
//
// Parameters are immutable once built and shared between snapshots.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/config/cloud_config_type.h"
#include "base/config/cluster_endpoint.h"
#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/datetime/time.h"
#include "base/text/opt_array.h"
#include "base/values/any_value.h"
#include "base/values/hash_table.h"

namespace ovra {

// The typed value of a parameter, in this order of alternatives.
using ConfigValue = std::variant<std::wstring, bool, long, double, Time, Date, DateTime, HashTable,
                                 AnyValue, OptArray<std::wstring>, OptArray<long>, ClusterEndpoint>;

class ConfigParameter {
public:
    // Reads the typed value that the kind asks for (an empty text is kept as text for every
    // kind). A text that does not fit its kind raises the internal error "Не удалось
    // распознать значение" (logged, ovra::Exception code -1), after a warning for kinds 99,
    // 102 and 103; an array kind raises "Задано значение \"<text>\" не соответствующее
    // массиву." instead. Secrets in these texts are hidden.
    ConfigParameter(std::wstring text, CloudConfigType type);

    // The typed value when it is text, else the raw text: what a text read answers.
    const std::wstring& AsText() const;

    CloudConfigType type;
    std::wstring text;
    ConfigValue value;
};

// A snapshot: parameter name to its shared, immutable parameter, in name order.
using ParameterMap = std::map<std::wstring, std::shared_ptr<const ConfigParameter>>;

namespace detail {

// The typed value of a text for a kind, as ConfigParameter reads it.
ConfigValue ParseConfigValue(const std::wstring& text, CloudConfigType type);

// The conversion of a parameter into T: the typed value when it holds T, else a reading of
// the raw text; nothing when it does not convert. Only the ClusterEndpoint form may throw
// (the internal error of a node whose URIs are all blank). Instances: std::wstring, bool,
// long, double, Time, Date, DateTime, HashTable, AnyValue, OptArray<std::wstring>,
// OptArray<long>, ClusterEndpoint.
template <class T>
std::optional<T> ParameterValueAs(const ConfigParameter& parameter);

// Raises the internal error (logged, ovra::Exception code -1) of the pattern with %1% the
// value and %2% the key: the range error of the 32-bit reads of the store.
[[noreturn]] void RaiseParameterOutOfRange(const wchar_t* pattern, long value,
                                           const std::wstring& key);

}  // namespace detail
}  // namespace ovra
