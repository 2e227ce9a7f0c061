#include "base/config/config_report.h"

#include "base/config/config.h"
#include "base/config/markup_escape.h"
#include "base/config/report_stream.h"
#include "base/config/secret_masking.h"

namespace ovra {

namespace {

using detail::EscapeMarkup;
using detail::WriteCp1251;

std::wstring ShownValue(const std::wstring& name, const std::wstring& value, CloudConfigType type) {
    return EscapeMarkup(HideSecrets(name, value, type));
}

constexpr const wchar_t* kHtmlHead[] = {
    L"<HTML>",
    L"\t<HEAD>",
    L"\t\t<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
    L"\t\t<STYLE>",
    L"\t\t\t body { color: yellow; background: #123456 }",
    L"\t\t\t caption { color: yellow }",
    (L"\t\t\t table { background: black; color: lime; border: 3px solid white; empty-cells: "
     L"show }"),
    L"\t\t\t th { border: 1px solid lightgray; color: white; background: olive }",
    L"\t\t\t td { text-align: left; width: 300; border: 1px solid gray }",
    L"\t\t\t tr { height: 32 }",
    L"\t\t</STYLE>",
    L"\t</HEAD>",
    L"\t<BODY>",
    L"\t\t<TABLE>",
    L"\t\t\t<CAPTION><H1>Базовая конфигурация</H1></CAPTION>",
    L"\t\t\t<TR><TH>Параметр</TH><TH>Значение</TH>",
};

}  // namespace

void ConfigReportXML(std::stringstream& out) {
    WriteCp1251(out,
                L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<БазоваяКонфигурация>\r\n");
    Config::Instance().Visit(
        [&out](const std::wstring& name, const std::wstring& value, CloudConfigType type) {
            const std::wstring element = EscapeMarkup(name);
            WriteCp1251(out, L"\t<");
            WriteCp1251(out, element);
            WriteCp1251(out, L">");
            WriteCp1251(out, ShownValue(name, value, type));
            WriteCp1251(out, L"</" + element + L">\r\n");
        });
    WriteCp1251(out, L"</БазоваяКонфигурация>");
}

void ConfigReportHTML(std::stringstream& out) {
    for (const wchar_t* line : kHtmlHead) WriteCp1251(out, std::wstring(line) + L"\r\n");
    Config::Instance().Visit(
        [&out](const std::wstring& name, const std::wstring& value, CloudConfigType type) {
            WriteCp1251(out, L"\t\t\t<TR><TD>");
            WriteCp1251(out, EscapeMarkup(name));
            WriteCp1251(out, L"</TD><TD>");
            WriteCp1251(out, ShownValue(name, value, type));
            WriteCp1251(out, L"</TD>\r\n");
        });
    WriteCp1251(out, L"\t\t</TABLE>\r\n\t</BODY>\r\n</HTML>");
}

}  // namespace ovra
