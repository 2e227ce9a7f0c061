#include "installer/app/option_meta.h"

#include <typeinfo>

#include "base/text/format.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard {

namespace {

template <class T>
std::wstring TypeNameOf() {
    const char* name = typeid(T).name();
    if (*name == '*') ++name;
    return DecodeToWString(BinaryStringView(DemangleTypeName(name)), Encoding::UTF8);
}

// One case per value type: bool, wide string, numbers and enumerations.
struct OptionMetaCollector {
    std::vector<OptionMeta>& out;

    template <class T>
    void operator()(const OptionField<T>& field) const {
        OptionMeta meta;
        meta.name = field.name;
        meta.typeName = TypeNameOf<T>();
        meta.hasValue = field.value.has_value();
        meta.hidden = field.hidden;
        if constexpr (std::is_same_v<T, bool>) {
            meta.kind = OptionMeta::Bool;
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            meta.kind = OptionMeta::WideString;
        } else {
            meta.kind = OptionMeta::Number;
        }
        if (!field.value) {
            meta.value = L"null";
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            meta.value = *field.value;
        } else {
            meta.value = ovra::Format(L"%1%", *field.value);
        }
        out.push_back(std::move(meta));
    }
};

template <class Data>
std::vector<OptionMeta> Collect(const Data& options) {
    std::vector<OptionMeta> result;
    VisitFields(options, OptionMetaCollector{result});
    return result;
}

}  // namespace

std::vector<OptionMeta> ToOptionMetaList(const InstallerProgramOptionsData& options) {
    return Collect(options);
}

std::vector<OptionMeta> ToOptionMetaList(const CommonProgramOptionsData& options) {
    return Collect(options);
}

std::vector<OptionMeta> ToOptionMetaList(const AppProgramOptionsData& options) {
    return Collect(options);
}

void OptionsLogger::Log(const std::vector<OptionMeta>& options) {
    ZK_LOG_INFO(L"Program options: ");
    for (const OptionMeta& option : options) {
        ZK_LOG_INFO(L"\"%1%\": %2%", option.name,
                    option.hidden ? std::wstring(L"HIDDEN") : option.value);
    }
}

}  // namespace ovra::zenkard
