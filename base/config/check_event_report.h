// The status reports of a service: the result of a check of its modules and its running
// time, as an XML document or as the HTML status page, written as Windows-1251 bytes.
//
//   ovra::CheckEventResult result{{{L"База", true, L"", L"", 1}}, true};
//   std::stringstream page;
//   ovra::CheckEventReportHTML(result, page);
//
// Module names, errors and notes are escaped, so that no text of a module can inject markup.
// The HTML page also carries the header and parameters markup of the current activity page
// (activity_page.h), which is trusted markup and written as it is.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

struct CheckEventModule {
    std::wstring name;  // modules with an empty name are counted but not shown
    bool ok = true;
    std::wstring error;  // shown when not ok
    std::wstring info;   // shown when ok
    int kind = 0;        // the picture: 0 stage, 1 database, 2 key (others show the stage)
};

struct CheckEventResult {
    std::vector<CheckEventModule> modules;
    bool ok = true;
};

// "Всё хорошо" or "Есть проблемы".
const std::wstring& CheckStateText(bool ok);

// Appends the XML report: the overall state, the number of modules, one element per named
// module and the running time as hours:minutes:seconds. A character without a Windows-1251
// code throws ovra::EncodeException; what was written before stays in the stream.
void CheckEventReportXML(const CheckEventResult& result, std::stringstream& out);

// Appends the HTML status page: the running time, the current UTC time, the activity page's
// texts and one cell per named module, three to a row. Throws as CheckEventReportXML, and
// std::runtime_error "could not convert calendar time to UTC time" when the clock cannot
// be read as UTC.
void CheckEventReportHTML(const CheckEventResult& result, std::stringstream& out);

}  // namespace ovra
