// The configuration reports of a service: every parameter of the process-wide store as an
// XML document or an HTML table, written as Windows-1251 bytes.
//
//   std::stringstream page;
//   ovra::ConfigReportHTML(page);
//
// Values are shown with their secrets hidden (HideSecrets, as the log shows them), and
// every name and value is escaped, so that no parameter can inject markup into the page.
#pragma once

#include <sstream>

#include "base/process/program_exit_step.h"

namespace ovra {

// Appends "<?xml ...?>", "<БазоваяКонфигурация>", one "\t<name>value</name>\r\n" per
// parameter in name order, and the closing tag. A character without a Windows-1251 code
// throws ovra::EncodeException; what was written before stays in the stream.
void ConfigReportXML(std::stringstream& out);

// Appends the HTML page with the table "Базовая конфигурация" of "Параметр" and "Значение",
// one row per parameter in name order. Encoding failures as for ConfigReportXML.
void ConfigReportHTML(std::stringstream& out);

}  // namespace ovra
