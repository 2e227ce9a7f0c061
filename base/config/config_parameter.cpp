#include "base/config/config_parameter.h"

#include "base/config/config_text_forms.h"
#include "base/config/password_map.h"
#include "base/config/secret_masking.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra {

namespace {

[[noreturn]] void ThrowUnrecognised() {
    detail::ThrowInternalError(L"Не удалось распознать значение");
}

// Warns with the text hidden as the log requires, then fails.
[[noreturn]] void WarnAndFail(const wchar_t* format, const std::wstring& text,
                              CloudConfigType type) {
    WarningMsg(Format(StringView(format), HideSecrets(StringView(), text, type)));
    ThrowUnrecognised();
}

[[noreturn]] void ThrowNotArray(const std::wstring& text, CloudConfigType type) {
    detail::ThrowInternalError(L"Задано значение \"" + HideSecrets(StringView(), text, type) +
                               L"\" не соответствующее массиву.");
}

std::optional<ClusterEndpoint> ReadCluster(const std::wstring& text) {
    ClusterEndpoint endpoint;
    if (!ClusterEndpoint::Parse(text, nullptr, &endpoint)) return std::nullopt;
    return endpoint;
}

std::optional<HashTable> ReadPasswordMap(const std::wstring& text) {
    HashTable table;
    if (!PasswordMapParse(text, nullptr, &table)) return std::nullopt;
    return table;
}

// A number: a double when the text has a point and reads as one, else an integer.
std::optional<ConfigValue> ReadConfigNumber(const std::wstring& text) {
    if (auto d = detail::ReadConfigDouble(text)) return ConfigValue(*d);
    if (auto l = detail::ReadConfigLong(text)) return ConfigValue(*l);
    return std::nullopt;
}

// A run-time value: the first reading that succeeds, else the text itself.
ConfigValue ReadUntyped(const std::wstring& text) {
    if (auto v = detail::ReadConfigTextArray(text)) return *v;
    if (auto v = detail::ReadConfigIntArray(text)) return *v;
    if (auto v = detail::ReadConfigBool(text)) return *v;
    if (auto v = detail::ReadConfigDateTime(text)) return *v;
    if (auto v = detail::ReadConfigDate(text)) return *v;
    if (auto v = detail::ReadConfigTime(text)) return *v;
    if (auto v = detail::ReadConfigDouble(text)) return *v;
    if (auto v = detail::ReadConfigLong(text)) return *v;
    try {
        if (auto v = ReadCluster(text)) return *v;
    } catch (const Exception&) {
        // Not a cluster description after all: try the next reading.
    }
    if (auto v = ReadPasswordMap(text)) return *v;
    return text;
}

template <class T>
ConfigValue Required(std::optional<T> value) {
    if (!value) ThrowUnrecognised();
    return std::move(*value);
}

template <class T>
const T* Held(const ConfigParameter& parameter) {
    return std::get_if<T>(&parameter.value);
}

}  // namespace

ConfigParameter::ConfigParameter(std::wstring valueText, CloudConfigType kind)
    : type(kind), text(std::move(valueText)), value(detail::ParseConfigValue(text, kind)) {}

const std::wstring& ConfigParameter::AsText() const {
    if (const std::wstring* held = Held<std::wstring>(*this)) return *held;
    return text;
}

namespace detail {

ConfigValue ParseConfigValue(const std::wstring& text, CloudConfigType type) {
    if (text.empty()) return std::wstring();
    switch (type) {
        case CloudText:
        case CloudPassword:
        case CloudText5:
        case CloudText6:
            return text;
        case CloudNumber: {
            std::optional<ConfigValue> number = ReadConfigNumber(text);
            if (!number) ThrowUnrecognised();
            return std::move(*number);
        }
        case CloudBool:
            return Required(ReadConfigBool(text));
        case CloudDateTime:
            return Required(ReadConfigDateTime(text));
        case CloudDate:
            return Required(ReadConfigDate(text));
        case CloudTime:
            return Required(ReadConfigTime(text));
        case CloudHashTable:
            // Any JSON value is kept, not only an object: callers that want a table read
            // one from the text.
            if (auto json = ReadConfigAnyValue(text)) return std::move(*json);
            WarnAndFail(L"Задано значение \"%1%\" не соответствующее ожидаемой хэш-таблице.", text,
                        type);
        case CloudTextArray:
            if (auto array = ReadConfigTextArray(text)) return std::move(*array);
            ThrowNotArray(text, type);
        case CloudIntArray:
            if (auto array = ReadConfigIntArray(text)) return std::move(*array);
            ThrowNotArray(text, type);
        case CloudPasswordMap:
            if (auto map = ReadPasswordMap(text)) return std::move(*map);
            WarnAndFail(L"Задано значение \"%1%\" не соответствующее ожидаемой таблице паролей.",
                        text, type);
        case CloudCluster:
            if (auto cluster = ReadCluster(text)) return std::move(*cluster);
            WarnAndFail(L"Задано значение \"%1%\" не соответствующее описанию кластера.", text,
                        type);
        case CloudUntyped:
            return ReadUntyped(text);
        default:
            ThrowUnrecognised();
    }
}

void RaiseParameterOutOfRange(const wchar_t* pattern, long value, const std::wstring& key) {
    ThrowInternalErrorFormat(StringView(pattern), value, key);
}

template <>
std::optional<std::wstring> ParameterValueAs<std::wstring>(const ConfigParameter& p) {
    return p.AsText();
}

template <>
std::optional<bool> ParameterValueAs<bool>(const ConfigParameter& p) {
    if (const bool* held = Held<bool>(p)) return *held;
    return ReadConfigBool(p.text);
}

template <>
std::optional<long> ParameterValueAs<long>(const ConfigParameter& p) {
    if (const long* held = Held<long>(p)) return *held;
    return ReadConfigLong(p.text);
}

template <>
std::optional<double> ParameterValueAs<double>(const ConfigParameter& p) {
    if (const long* held = Held<long>(p)) return static_cast<double>(*held);
    if (const double* held = Held<double>(p)) return *held;
    return ReadConfigDouble(p.text);
}

template <>
std::optional<Time> ParameterValueAs<Time>(const ConfigParameter& p) {
    if (const Time* held = Held<Time>(p)) return *held;
    return ReadConfigTime(p.text);
}

template <>
std::optional<Date> ParameterValueAs<Date>(const ConfigParameter& p) {
    if (const Date* held = Held<Date>(p)) return *held;
    return ReadConfigDate(p.text);
}

template <>
std::optional<DateTime> ParameterValueAs<DateTime>(const ConfigParameter& p) {
    if (const DateTime* held = Held<DateTime>(p)) return *held;
    return ReadConfigDateTime(p.text);
}

template <>
std::optional<HashTable> ParameterValueAs<HashTable>(const ConfigParameter& p) {
    if (const HashTable* held = Held<HashTable>(p)) return *held;
    return ReadConfigHashTable(p.text);
}

template <>
std::optional<AnyValue> ParameterValueAs<AnyValue>(const ConfigParameter& p) {
    if (const AnyValue* held = Held<AnyValue>(p)) return *held;
    return ReadConfigAnyValue(p.text);
}

template <>
std::optional<OptArray<long>> ParameterValueAs<OptArray<long>>(const ConfigParameter& p) {
    if (const auto* held = Held<OptArray<long>>(p)) return *held;
    return ReadConfigIntArray(p.text);
}

template <>
std::optional<OptArray<std::wstring>> ParameterValueAs<OptArray<std::wstring>>(
    const ConfigParameter& p) {
    if (const auto* held = Held<OptArray<std::wstring>>(p)) return *held;
    if (auto array = ReadConfigTextArray(p.text)) return array;
    // Brackets around nulls only read as an empty integer array, and so as an empty array.
    std::optional<OptArray<long>> numbers = ParameterValueAs<OptArray<long>>(p);
    if (numbers && numbers->empty()) return OptArray<std::wstring>();
    return std::nullopt;
}

template <>
std::optional<ClusterEndpoint> ParameterValueAs<ClusterEndpoint>(const ConfigParameter& p) {
    if (const ClusterEndpoint* held = Held<ClusterEndpoint>(p)) return *held;
    return ReadCluster(p.text);
}

}  // namespace detail
}  // namespace ovra
