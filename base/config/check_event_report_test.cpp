/*
 * Checks the XML and HTML forms of a check result, and the duration text that the page shows. Each
 * report test builds its modules by hand, writes the report into a string stream and decodes the
 * bytes from windows-1251, so expectations are plain wide literals. The running time and the clock
 * vary between runs and are matched by pattern; the other parts are compared literally or counted.
 */
#include "base/config/check_event_report.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/config/config_test_support.h"
#include "base/config/uptime_text.h"
#include "base/datetime/date_time_delta.h"
#include "base/text/encoding.h"

namespace ovra {
namespace {

using testing::FromCp1251;

// Resumes one character after each hit, so overlapping occurrences count too: "aa" is found twice
// in "aaa". `part` must not be empty, because an empty text matches at every position.
std::size_t Count(const std::wstring& text, const std::wstring& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

CheckEventModule Module(const wchar_t* name, bool ok, const wchar_t* error = L"",
                        const wchar_t* info = L"", int kind = 0) {
    return CheckEventModule{name, ok, error, info, kind};
}

// Zero hours and minutes drop out even in the middle (3605 gives "1ч 5с"), while seconds stay, so
// 0 gives "0с". Hours are not folded into days: 90000 s is 25 hours.
TEST(UptimeTextTest, LeavesOutZeroHoursAndMinutes) {
    const struct {
        int64_t seconds;
        const wchar_t* expected;
    } cases[] = {
        {3725, L"1ч 2м 5с"}, {65, L"1м 5с"},     {3605, L"1ч 5с"},
        {0, L"0с"},          {90000, L"25ч 0с"}, {26 * 3600 + 3 * 60 + 7, L"26ч 3м 7с"},
    };
    // TimeDelta counts microseconds here, hence the factor of 1000000.
    for (const auto& c : cases)
        EXPECT_EQ(FormatUptimeText(DateTimeDelta(TimeDelta(c.seconds * 1000000))), c.expected)
            << c.seconds;
}

// The module with an empty name has no element and its error text appears nowhere, yet it is
// included in the count of 3.
TEST(CheckEventReportTest, XmlCountsEveryModuleAndEscapesTheirTexts) {
    CheckEventResult result{
        {Module(L"База", true, L"", L"ok <fine>"), Module(L"", false, L"hidden"),
         Module(L"Ключи\"><x>", false, L"нет & связи")},
        false};
    std::stringstream out;
    CheckEventReportXML(result, out);
    const std::wstring xml = FromCp1251(out.str());
    EXPECT_EQ(xml.find(L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<СервисОВРА>\r\n"
                       L"\t<Состояние>Есть проблемы</Состояние>\r\n"
                       L"\t<ЧислоМодулей>3</ЧислоМодулей>\r\n"
                       L"\t<Модуль имя=\"База\">\r\n\t\t<Состояние>Всё хорошо</Состояние>\r\n"
                       L"\t\t<Информация>ok &lt;fine&gt;</Информация>\r\n\t</Модуль>\r\n"
                       L"\t<Модуль имя=\"Ключи&quot;&gt;&lt;x&gt;\">\r\n"
                       L"\t\t<Состояние>Есть проблемы</Состояние>\r\n"
                       L"\t\t<Ошибка>нет &amp; связи</Ошибка>\r\n\t</Модуль>\r\n"
                       L"\t<ВремяРаботы>"),
              0u)
        << xml;
    EXPECT_EQ(xml.find(L"hidden"), std::wstring::npos);
    EXPECT_TRUE(std::regex_search(
        xml,
        std::wregex(L"<ВремяРаботы>[0-9]+:[0-5][0-9]:[0-5][0-9]</ВремяРаботы>\r\n</СервисОВРА>$")))
        << xml;
}

// Six modules go in and five cells come out, because the nameless one is left out. Five cells make
// a full row of three and a row of two, so there is one row break.
TEST(CheckEventReportTest, HtmlShowsThreeCellsPerRowAndEscapesModuleTexts) {
    testing::ResetStore();
    CheckEventResult result;
    for (const wchar_t* name : {L"a", L"b", L"c", L"d"})
        result.modules.push_back(Module(name, true, L"", L"", 1));
    result.modules.push_back(
        Module(L"<img src=x onerror=alert(1)>", false, L"<b>упал</b>", L"", 2));
    result.modules.push_back(Module(L"", true));
    std::stringstream out;
    CheckEventReportHTML(result, out);
    const std::wstring page = FromCp1251(out.str());

    EXPECT_EQ(page.find(L"<html>"), 0u);
    EXPECT_EQ(Count(page, L"<td>\n"), 5u);
    EXPECT_EQ(Count(page, L"</td>\n</tr>\n<tr>"), 1u);
    EXPECT_EQ(Count(page, L"Работает в штатном режиме"), 4u);
    EXPECT_EQ(Count(page, L"database_icon.png"), 4u);
    EXPECT_EQ(Count(page, L"key_icon.png"), 1u);
    EXPECT_EQ(Count(page, L"lamp bad"), 1u);
    EXPECT_NE(page.find(L"<div class=\"module\">&lt;img src=x onerror=alert(1)&gt;</div>"),
              std::wstring::npos);
    EXPECT_NE(page.find(L"<div class=\"details\">&lt;b&gt;упал&lt;/b&gt;</div>"),
              std::wstring::npos);
    EXPECT_TRUE(std::regex_search(
        page, std::wregex(L"<div class=\"lifetime\">Работаем уже ([0-9]+ч )?([0-9]+м )?[0-9]+с"
                          L"</div>\n +<div id=\"time\">[0-9]{4}-[0-9]{1,2}-[0-9]{1,2} "
                          L"[0-9]{2}:[0-9]{2}:[0-9]{2}\\.000Z</div>\n")))
        << page;
    // The short last row is closed like a full one, and no line break follows the closing tag.
    const std::wstring end = L"</td>\n</tr>\n</table>\n</body>\n</html>";
    EXPECT_EQ(page.substr(page.size() - end.size()), end);
}

}  // namespace
}  // namespace ovra
