// An option set flattened into a list of OptionMeta records, one per option in the set's
// visiting order with its value rendered as text, and the option log written from it.
//
//   OptionsLogger::Log(ToOptionMetaList(options));   // "Program options: " then 22 lines
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installer/app/installer_options.h"

namespace ovra::zenkard {

// One option: name, readable value type, value text ("null" when not set), kind (0 number
// or enumeration, 1 bool, 2 wide string), whether it is set and whether the log hides it.
struct OptionMeta {
    enum Kind : int32_t { Number = 0, Bool = 1, WideString = 2 };

    std::wstring name;
    std::wstring typeName;
    std::wstring value;
    int32_t kind = Number;
    bool hasValue = false;
    bool hidden = false;
};

std::vector<OptionMeta> ToOptionMetaList(const InstallerProgramOptionsData& options);
std::vector<OptionMeta> ToOptionMetaList(const CommonProgramOptionsData& options);
std::vector<OptionMeta> ToOptionMetaList(const AppProgramOptionsData& options);

class OptionsLogger {
public:
    // Logs "Program options: " and then one INFO line per record, "\"name\": value", with
    // "HIDDEN" in place of the value of a hidden option.
    static void Log(const std::vector<OptionMeta>& options);
};

}  // namespace ovra::zenkard
