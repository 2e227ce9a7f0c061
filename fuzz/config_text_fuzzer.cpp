// The configuration's text forms on any text: the typed readers of a value, a parameter of
// each kind and its conversions, cluster descriptions, password maps, password filters,
// composite parameters, and a whole INI file loaded into the store. Bad text fails only
// with the library's errors, where those are allowed at all; a cluster description read
// writes back as text that reads to the same description; the split items of a composite
// value come in name and value pairs (or fail with the library's error).
//
// Input: one byte choosing the kind of the parameter, then "VALUE\0INI TEXT".
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/config/cloud_config_type.h"
#include "base/config/cluster_endpoint.h"
#include "base/config/config_loader.h"
#include "base/config/config_parameter.h"
#include "base/config/config_text_forms.h"
#include "base/config/ini_parser.h"
#include "base/config/parameter_expansion.h"
#include "base/config/password_filter.h"
#include "base/config/password_map.h"
#include "base/text/exception.h"
#include "base/values/hash_table.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

const CloudConfigType kKinds[] = {CloudText,     CloudNumber,      CloudBool,      CloudPassword,
                                  CloudRefused,  CloudText5,       CloudText6,     CloudDateTime,
                                  CloudDate,     CloudTime,        CloudHashTable, CloudTextArray,
                                  CloudIntArray, CloudPasswordMap, CloudCluster,   CloudUntyped};

void ReadForms(const std::wstring& text) {
    (void)detail::ReadConfigBool(text);
    (void)detail::ReadConfigLong(text);
    (void)detail::ReadConfigDouble(text);
    (void)detail::ReadConfigTime(text);
    (void)detail::ReadConfigDate(text);
    (void)detail::ReadConfigDateTime(text);
    (void)detail::ReadConfigAnyValue(text);
    (void)detail::ReadConfigHashTable(text);
    (void)detail::ReadConfigTextArray(text);
    (void)detail::ReadConfigIntArray(text);
}

void ReadParameter(const std::wstring& text, CloudConfigType kind) {
    try {
        (void)detail::ParseConfigValue(text, kind);
    } catch (const Exception&) {
    }
    try {
        const ConfigParameter parameter(text, kind);
        (void)parameter.AsText();
        (void)detail::ParameterValueAs<std::wstring>(parameter);
        (void)detail::ParameterValueAs<bool>(parameter);
        (void)detail::ParameterValueAs<long>(parameter);
        (void)detail::ParameterValueAs<double>(parameter);
        (void)detail::ParameterValueAs<Time>(parameter);
        (void)detail::ParameterValueAs<Date>(parameter);
        (void)detail::ParameterValueAs<DateTime>(parameter);
        (void)detail::ParameterValueAs<HashTable>(parameter);
        (void)detail::ParameterValueAs<AnyValue>(parameter);
        (void)detail::ParameterValueAs<OptArray<std::wstring>>(parameter);
        (void)detail::ParameterValueAs<OptArray<long>>(parameter);
        (void)detail::ParameterValueAs<ClusterEndpoint>(parameter);
    } catch (const Exception&) {
    }
}

void ReadCluster(const std::wstring& text) {
    std::vector<std::wstring> errors;
    ClusterEndpoint endpoint;
    bool valid = false;
    try {
        valid = ClusterEndpoint::Parse(StringView(text), &errors, &endpoint);
    } catch (const Exception&) {
        return;  // a node whose URIs are all blank
    }
    OVRA_FUZZ_CHECK(valid == errors.empty());
    if (!valid) return;
    const std::wstring written = ToWString(endpoint);
    ClusterEndpoint again;
    try {
        again = ClusterEndpoint(StringView(written));
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a written cluster description does not read back");
    }
    OVRA_FUZZ_CHECK(again == endpoint);
    OVRA_FUZZ_CHECK(ToWString(again) == written);
}

void ReadPasswords(const std::wstring& text) {
    std::vector<std::wstring> messages;
    HashTable map;
    const bool valid = PasswordMapParse(text, &messages, &map);
    OVRA_FUZZ_CHECK(valid == messages.empty());
    try {
        (void)PasswordMapParseOrThrow(text);
        OVRA_FUZZ_CHECK(valid);
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!valid);
    }
    const auto rules = detail::ReadConfigAnyValue(text);
    if (!rules) return;
    const auto filters = detail::ParsePasswordFilters(L"fuzz", *rules);
    if (!filters) return;
    for (const CloudConfigType kind : kKinds) {
        (void)detail::ApplyPasswordFilters(*filters, StringView(L"a.b"), StringView(text), kind,
                                           L"***");
    }
}

void Split(const std::wstring& text, CloudConfigType kind) {
    std::vector<std::wstring> items;
    try {
        SplitParamStr(items, text);
        OVRA_FUZZ_CHECK(items.size() % 2 == 0);
    } catch (const Exception&) {
        // a quoted value without its closing quote
    }
    ParameterSet set{{L"a", {text, kind}}, {L"b", {text, CloudUntyped}}};
    ExpandSections(set);
    OVRA_FUZZ_CHECK(set.size() >= 2 && std::get<0>(set[L"a"]) == text);
    try {
        ValidateParams(set);
    } catch (const Exception&) {
    }
}

void LoadFile(const std::string& bytes) {
    ParameterSet params;
    try {
        std::istringstream stream(bytes);
        IniParser file(stream, Encoding::UTF8);
        ReadConfigToParams(file, L"/nonexistent", params);
        (void)FillConfig(file, L"/nonexistent", L"");
    } catch (const Exception&) {
    }
    // The store holds the empty configuration again, whatever the file left in it.
    std::istringstream empty("");
    IniParser none(empty, Encoding::UTF8);
    ParameterSet nothing;
    (void)ResetConfig(none, L"/nonexistent", nothing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const CloudConfigType kind = kKinds[data[0] % std::size(kKinds)];
    const auto parts = fuzz::Split(data + 1, size - 1, 2);
    const std::wstring text = fuzz::Wide(parts[0]);
    ReadForms(text);
    ReadParameter(text, kind);
    ReadCluster(text);
    ReadPasswords(text);
    Split(text, kind);
    if (!parts[1].empty()) LoadFile(parts[1]);
    return 0;
}
