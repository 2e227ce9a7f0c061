/*
 * Renders the result of a module check as an XML document or an HTML page, appending it to the
 * caller's stream piece by piece in Windows-1251. Both reports walk the modules in their given
 * order, skip unnamed ones and escape module texts before writing. The running time comes from
 * Config, and the HTML page also takes two fragments from the current activity page. Since output
 * is written as it is produced, an exception leaves a partial report in the stream.
 */
#include "base/config/check_event_report.h"

#include <time.h>

#include <stdexcept>

#include "base/config/activity_page.h"
#include "base/config/config.h"
#include "base/config/markup_escape.h"
#include "base/config/report_stream.h"
#include "base/config/uptime_text.h"
#include "base/datetime/date_time.h"
#include "base/datetime/date_time_delta.h"
#include "base/datetime/time.h"
#include "base/text/format.h"

namespace ovra {

namespace {

using detail::EscapeMarkup;
using detail::WriteCp1251;

DateTimeDelta RunningTime() { return Config::Instance().TimeOfAlive(); }

// Pads to at least two characters and never cuts: 7 gives "07", 12 stays "12" and 123 stays "123".
std::wstring TwoDigits(int value) {
    std::wstring text = std::to_wstring(value);
    return text.size() < 2 ? L"0" + text : text;
}

const wchar_t* Picture(int kind) {
    switch (kind) {
        case 1:
            return L"database_icon.png";
        case 2:
            return L"key_icon.png";
        default:
            return L"stage_icon.png";
    }
}

// The current UTC time as "year-month-day hh:mm:ss.000Z" (the date not padded).
std::wstring UtcClockText() {
    const time_t now = time(nullptr);
    tm parts{};
    // gmtime_r fills the caller's own structure, so concurrent reports do not share a buffer; it
    // returns null when the time cannot be converted.
    if (!gmtime_r(&now, &parts))
        throw std::runtime_error("could not convert calendar time to UTC time");
    // Ticks are microseconds since midnight: 01:02:03 is 3723 seconds, or 3723000000 ticks. That
    // exceeds a 32-bit int, hence the LL factors.
    const Time clock =
        Time::FromTicks((parts.tm_hour * 3600LL + parts.tm_min * 60LL + parts.tm_sec) * 1000000LL);
    // tm counts years from 1900 and months from 0, so 124 and 2 become "2024-3".
    return std::to_wstring(parts.tm_year + 1900) + L"-" + std::to_wstring(parts.tm_mon + 1) + L"-" +
           std::to_wstring(parts.tm_mday) + L" " + clock.ToString() + L".000Z";
}

// The head declares the encoding that WriteCp1251 produces, so the two must change together. The
// page reloads every 60 seconds. Its script finds an element by id, reads the UTC text written by
// UtcClockText and replaces it with the browser's local time. The pattern accepts unpadded dates,
// and an absent element or a text that does not match is left alone. The "ovra" div opened at the
// end is closed by CheckEventReportHTML after the logo.
constexpr wchar_t kPageHead[] =
    L"<html>\n"
    L"   <head>\n"
    L"      <title>Состояние сервиса</title>\n"
    L"      <META HTTP-EQUIV=\"PRAGMA\" CONTENT=\"NO-CACHE\">\n"
    L"      <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">\n"
    L"      <META HTTP-EQUIV=\"REFRESH\" CONTENT=\"60\">\n"
    L"      <style>\n"
    L"         body { background: #383D44; font-family: Georgia; color: #ccc }\n"
    L"         table { border-collapse: collapse }\n"
    L"         td { width: 370px; vertical-align: top }\n"
    L"         .h_cell { width: 370px }\n"
    L"         .b_cell { width: 370px }\n"
    L"         .header { font-size: 24px }\n"
    L"         .service { font-size: 20px }\n"
    L"         .logo { float: right }\n"
    L"         .ovra { width: 1130px }\n"
    L"         .dash { width: 1110px }\n"
    L"         .lifetime { color: #6ED4D0; font-size: 20px }\n"
    L"         .version { font-size: 14px }\n"
    L"         #time { font-size: 14px }\n"
    L"         .params { font-size: 14px }\n"
    L"         .syncerr { color: #E6525A }\n"
    L"         div.lamp { width: 12px; height: 12px; border-radius: 6px; display: inline-block }\n"
    L"         div.lamp.good { background: #72BE44 }\n"
    L"         div.lamp.warn { background: #FEC63F }\n"
    L"         div.lamp.bad { background: #E6525A }\n"
    L"         div.picture { width: 50px; height: 50px; float: right }\n"
    L"         div.module { width: 300px; display: inline-block; overflow: hidden; "
    L"white-space: nowrap; text-overflow: ellipsis }\n"
    L"         div.details { width: 270px; display: inline-block }\n"
    L"      </style>\n"
    L"      <script>\n"
    L"         function pad(n) { return (n < 10 ? '0' : '') + n; }\n"
    L"         function toLocal(id) {\n"
    L"            var e = document.getElementById(id);\n"
    L"            if (!e) return;\n"
    L"            var m = /(\\d+)-(\\d+)-(\\d+) (\\d+):(\\d+):(\\d+)/.exec(e.textContent);\n"
    L"            if (!m) return;\n"
    L"            var d = new Date(Date.UTC(m[1], m[2] - 1, m[3], m[4], m[5], m[6]));\n"
    L"            e.textContent = pad(d.getDate()) + '-' + pad(d.getMonth() + 1) + '-' + "
    L"d.getFullYear() + '  ' + pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + "
    L"pad(d.getSeconds());\n"
    L"         }\n"
    L"         window.onload = function() { toLocal('time'); toLocal('last_cfg'); };\n"
    L"      </script>\n"
    L"   </head>\n"
    L"   <body>\n"
    L"   <div class=\"ovra\">\n";

void WriteModuleCell(const CheckEventModule& module, std::stringstream& out) {
    // A failed module shows its error even if that is empty; a working one shows its note, or the
    // standard phrase when there is none. The standard phrase makes the whole expression a
    // temporary, which the const reference keeps alive until the function ends.
    const std::wstring& details = !module.ok ? module.error
                                  : module.info.empty() ? std::wstring(L"Работает в штатном режиме")
                                                        : module.info;
    WriteCp1251(out, std::wstring(L"<td>\n   <div class = \"h_cell\" style=\"color=blue\">\n"
                                  L"      <div class=\"lamp ") +
                         (module.ok ? L"good" : L"bad") +
                         L"\"></div>\n      <div class=\"module\">");
    WriteCp1251(out, EscapeMarkup(module.name));
    WriteCp1251(out, L"</div>\n      <div class = \"b_cell\">\n         <div class=\"details\">");
    WriteCp1251(out, EscapeMarkup(details));
    WriteCp1251(out, std::wstring(L"</div>\n         <div class = \"picture\">\n"
                                  L"             <img src = \"module_statistic_img/") +
                         Picture(module.kind) +
                         L"\">         </div>\n      </div>\n   </div>\n</td>\n");
}

}  // namespace

// The texts are static because a reference to them is returned and must stay valid after the call.
const std::wstring& CheckStateText(bool ok) {
    static const std::wstring good = L"Всё хорошо";
    static const std::wstring bad = L"Есть проблемы";
    return ok ? good : bad;
}

void CheckEventReportXML(const CheckEventResult& result, std::stringstream& out) {
    WriteCp1251(
        out, L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<СервисОВРА>\r\n\t<Состояние>");
    WriteCp1251(out, CheckStateText(result.ok));
    WriteCp1251(out, L"</Состояние>\r\n\t<ЧислоМодулей>" + std::to_wstring(result.modules.size()) +
                         L"</ЧислоМодулей>\r\n");
    for (const CheckEventModule& module : result.modules) {
        if (module.name.empty()) continue;
        WriteCp1251(out, L"\t<Модуль имя=\"");
        WriteCp1251(out, EscapeMarkup(module.name));
        WriteCp1251(out,
                    L"\">\r\n\t\t<Состояние>" + CheckStateText(module.ok) + L"</Состояние>\r\n");
        // A working module without a note gets only its state, while a failed one always gets an
        // error element, possibly empty.
        if (module.ok && !module.info.empty()) {
            WriteCp1251(out, L"\t\t<Информация>");
            WriteCp1251(out, EscapeMarkup(module.info));
            WriteCp1251(out, L"</Информация>\r\n");
        } else if (!module.ok) {
            WriteCp1251(out, L"\t\t<Ошибка>");
            WriteCp1251(out, EscapeMarkup(module.error));
            WriteCp1251(out, L"</Ошибка>\r\n");
        }
        WriteCp1251(out, L"\t</Модуль>\r\n");
    }
    // Hours are the total and are not wrapped at a day: 1 day 2 hours 3 minutes 4 seconds reads
    // "26:03:04". Only minutes and seconds are padded.
    const DateTimeDelta uptime = RunningTime();
    WriteCp1251(out, L"\t<ВремяРаботы>" +
                         Format(L"%1%:%2%:%3%", uptime.TotalHours(), TwoDigits(uptime.Minutes()),
                                TwoDigits(uptime.Seconds())) +
                         L"</ВремяРаботы>\r\n</СервисОВРА>");
}

void CheckEventReportHTML(const CheckEventResult& result, std::stringstream& out) {
    WriteCp1251(out, kPageHead);
    // May be null; the page is then complete except for the two service fragments. Header markup
    // lands inside the open "ovra" div, so unbalanced tags in it would upset the layout that
    // follows.
    cloud_stat::BLActivityPage* page = cloud_stat::CurrentBLActivityPage();
    if (page) WriteCp1251(out, page->GetHeaderText());
    WriteCp1251(out,
                L"      <div class=\"logo\">\n         <img src=\"module_statistic_img/"
                L"logo_gray.png\">\n      </div>\n   </div>\n      <table>\n         <tr>\n"
                L"            <td class = \"dash\" colspan = \"3\">\n");
    WriteCp1251(out, L"               <div class=\"lifetime\">Работаем уже " +
                         FormatUptimeText(RunningTime()) + L"</div>\n");
    WriteCp1251(out, L"               <div id=\"time\">" + UtcClockText() + L"</div>\n");
    WriteCp1251(out,
                L"            </td>\n         </tr>\n         <tr>\n            <td colspan = "
                L"\"3\">\n               <div class = \"params\">");
    if (page) WriteCp1251(out, page->GetParamsText());
    WriteCp1251(out, L"               </div>\n            </td>\n         </tr>\n         <tr>\n");
    // Counts the cells written, not the modules visited, so unnamed modules leave no gaps in a
    // row. With four named modules the row breaks after the third and the fourth starts a new one.
    // With exactly three, the break opens a row that stays empty.
    int shown = 0;
    for (const CheckEventModule& module : result.modules) {
        if (module.name.empty()) continue;
        WriteModuleCell(module, out);
        if (++shown % 3 == 0) WriteCp1251(out, L"</tr>\n<tr>");
    }
    // Closes the row left open by the loop or, when no cell was written, by the markup before it.
    WriteCp1251(out, L"</tr>\n</table>\n</body>\n</html>");
}

}  // namespace ovra
