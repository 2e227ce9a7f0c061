#include "base/config/config_report.h"

#include <gtest/gtest.h>

#include "base/config/config_test_support.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using testing::FromCp1251;

class ConfigReportTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetStore(); }
    void TearDown() override { testing::ResetStore(); }
};

TEST_F(ConfigReportTest, XmlListsEveryParameterEscapedAndMasked) {
    Config& config = Config::Instance();
    config.Set(L"Сервис.Имя", L"a<b & \"c\" </Сервис.Имя><x>");
    config.Set(L"db.Пароль", L"s3cret");
    config.Set(L"evil<x>", L"1");
    std::stringstream out;
    ConfigReportXML(out);
    EXPECT_EQ(FromCp1251(out.str()),
              L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<БазоваяКонфигурация>\r\n"
              L"\t<db.Пароль>***</db.Пароль>\r\n"
              L"\t<evil&lt;x&gt;>1</evil&lt;x&gt;>\r\n"
              L"\t<Сервис.Имя>a&lt;b &amp; &quot;c&quot; &lt;/Сервис.Имя&gt;&lt;x&gt;"
              L"</Сервис.Имя>\r\n"
              L"</БазоваяКонфигурация>");
}

TEST_F(ConfigReportTest, HtmlRowsAreEscapedAndMasked) {
    Config& config = Config::Instance();
    config.Set(L"page", L"<script>alert('x')</script>");
    config.Set(L"token.password", L"hunter2");
    std::stringstream out;
    ConfigReportHTML(out);
    const std::wstring page = FromCp1251(out.str());
    EXPECT_EQ(page.find(L"<HTML>\r\n\t<HEAD>\r\n"), 0u);
    EXPECT_NE(page.find(L"\t\t\t<CAPTION><H1>Базовая конфигурация</H1></CAPTION>\r\n"
                        L"\t\t\t<TR><TH>Параметр</TH><TH>Значение</TH>\r\n"
                        L"\t\t\t<TR><TD>page</TD><TD>&lt;script&gt;alert(&#39;x&#39;)&lt;/"
                        L"script&gt;</TD>\r\n"
                        L"\t\t\t<TR><TD>token.password</TD><TD>***</TD>\r\n"
                        L"\t\t</TABLE>\r\n\t</BODY>\r\n</HTML>"),
              std::wstring::npos)
        << page;
    EXPECT_EQ(page.find(L"hunter2"), std::wstring::npos);
    EXPECT_EQ(page.find(L"<script>"), std::wstring::npos);
}

TEST_F(ConfigReportTest, CredentialsInsideValuesAreMaskedInBothReports) {
    Config& config = Config::Instance();
    config.Set(L"update.url", L"http://user:SECRET1@host:8080/path");
    config.Set(L"db.connection", L"Server=db1;Database=main;User Id=sa;Password=SECRET2;");
    for (auto* report : {&ConfigReportXML, &ConfigReportHTML}) {
        std::stringstream out;
        report(out);
        const std::wstring text = FromCp1251(out.str());
        EXPECT_EQ(text.find(L"SECRET"), std::wstring::npos) << text;
        EXPECT_NE(text.find(L"http://***@host:8080/path"), std::wstring::npos) << text;
        EXPECT_NE(text.find(L"User Id=sa;Password=***;"), std::wstring::npos) << text;
    }
}

TEST_F(ConfigReportTest, ATextWithoutWindows1251CodeFailsAfterWhatWasWritten) {
    Config::Instance().Set(L"a", L"ok");
    Config::Instance().Set(L"b", L"\u4e2d");
    std::stringstream out;
    EXPECT_ANY_THROW(ConfigReportXML(out));
    const std::wstring written = FromCp1251(out.str());
    const std::wstring tail = L"\t<a>ok</a>\r\n\t<b>";
    ASSERT_GE(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
}

}  // namespace
}  // namespace ovra
