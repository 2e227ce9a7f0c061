#include "communication/async_http/transfer_trace.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <memory>

#include "base/config/config_test_support.h"
#include "communication/async_http/curl_error.h"

namespace ovra::communication {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

class TransferTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::SetLogLevel(L"отладочный");
        trace.Restart();
    }
    void TearDown() override { testing::ResetStore(); }

    void Event(curl_infotype type, const std::string& data) {
        trace.OnDebug(type, data.data(), data.size());
    }
    std::wstring Written(HttpStatus status = HttpStatus::Ok) {
        log.Clear();
        trace.Log(easy.get(), status);
        const auto messages = log.Messages();
        return messages.empty() ? std::wstring() : messages.back();
    }

    std::unique_ptr<CURL, EasyDeleter> easy{curl_easy_init()};
    testing::LogCapture log;
    TransferTrace trace;
};

TEST_F(TransferTraceTest, BodyChunksBeyondTheNinthAreSummed) {
    for (int i = 0; i < 25; ++i) Event(CURLINFO_DATA_IN, std::string(1000, 'x'));
    EXPECT_EQ(trace.entries.size(), 9u);
    const std::wstring text = Written();
    std::size_t count = 0;
    for (auto at = text.find(L"Тело ответа: 1000 байт"); at != std::wstring::npos;
         at = text.find(L"Тело ответа: 1000 байт", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 9u);
    EXPECT_NE(text.find(L"\tТело ответа: 16000 байт["), std::wstring::npos);
    EXPECT_EQ(text.find(L"xxx"), std::wstring::npos);  // body bytes are never recorded
    EXPECT_EQ(text.rfind(L"[http]\n", 0), 0u);
    // A handle without a transfer reports zero timers.
    EXPECT_NE(text.find(L"\tCURLINFO_TOTAL_TIME 0 мкс\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"\tCURLINFO_REDIRECT_TIME 0 мкс"), std::wstring::npos);
    // Written once per lease.
    EXPECT_EQ(Written(), L"");
}

TEST_F(TransferTraceTest, HeadersAreTitledOnceAndSecretsMasked) {
    PrivateHeaderSet privateHeaders;
    privateHeaders.Add(L"X-Api-Key");
    trace.SetPrivateHeaders(&privateHeaders);
    Event(CURLINFO_HEADER_OUT,
          "GET /p?sig=reqtoken&a=1 HTTP/1.1\r\nAuthorization: Basic Ym9iOnNlY3JldA==\r\n"
          "Proxy-Authorization: Basic cHJveHk6cHc=\r\nCookie: token=topsecret\r\n"
          "X-Api-Key: key-123\r\nAccept: */*\r\n\r\n");
    Event(CURLINFO_HEADER_OUT, "GET http://carol:proxypass@h/ HTTP/1.1\r\n");
    Event(CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n");
    Event(CURLINFO_HEADER_IN, "Location: https://dave:locpass@h/next?sig=loctoken\r\n");
    Event(CURLINFO_HEADER_IN, "Location: /next?X-Amz-Signature=reltoken\r\n");
    Event(CURLINFO_HEADER_IN, "Set-Cookie: sid=abcdef; Path=/\r\n");
    Event(CURLINFO_TEXT, "Connected to proxy for http://bob:hunter2@host/path\n");
    Event(CURLINFO_TEXT, "h2h3 [:path: /path?sig=texttoken]\n");
    const std::wstring text = Written();
    for (const wchar_t* secret :
         {L"Ym9iOnNlY3JldA", L"cHJveHk6cHc", L"topsecret", L"key-123", L"abcdef", L"hunter2",
          L"proxypass", L"locpass", L"reqtoken", L"loctoken", L"reltoken", L"texttoken"}) {
        EXPECT_EQ(text.find(secret), std::wstring::npos) << secret;
    }
    EXPECT_NE(
        text.find(L"\tЗаголовки запроса:\n\t\tGET /p?sig=***&a=*** HTTP/1.1\r\n\t\tAuthorization: "
                  L"***value hidden***"),
        std::wstring::npos);
    EXPECT_NE(text.find(L"\tAccept: */*"), std::wstring::npos);
    EXPECT_NE(text.find(L"http://***@host/path"), std::wstring::npos);
    // Signed addresses keep their path and parameter names.
    EXPECT_NE(text.find(L"Location: https://***@h/next?sig=***"), std::wstring::npos);
    EXPECT_NE(text.find(L"Location: /next?X-Amz-Signature=***"), std::wstring::npos);
    EXPECT_NE(text.find(L"[:path: /path?sig=***]"), std::wstring::npos);
    std::size_t titles = 0;
    for (auto at = text.find(L"Заголовки ответа:"); at != std::wstring::npos;
         at = text.find(L"Заголовки ответа:", at + 1)) {
        ++titles;
    }
    EXPECT_EQ(titles, 1u);
}

TEST_F(TransferTraceTest, EntriesKeepTheirOrderAndTitlesFollowTheEventBefore) {
    Event(CURLINFO_HEADER_OUT, "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    Event(CURLINFO_TEXT, "Request completely sent off\n");
    Event(CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n");
    Event(CURLINFO_HEADER_IN, "Content-Length: 5\r\n");
    Event(CURLINFO_DATA_IN, "hello");
    Event(CURLINFO_HEADER_IN, "X-Trailer: 1\r\n");
    std::wstring text = Written();
    // The microseconds between entries vary; everything else is fixed.
    for (auto open = text.find(L'['); open != std::wstring::npos;
         open = text.find(L'[', open + 1)) {
        auto digit = open + 1;
        while (digit < text.size() && std::iswdigit(text[digit])) ++digit;
        if (text.compare(digit, 6, L" мкс.]") == 0) text.erase(open + 1, digit - open - 1);
    }
    EXPECT_EQ(text.substr(0, text.find(L"curl_easy_getinfo")),
              L"[http]\n"
              L"\tЗаголовки запроса:\n\t\tGET / HTTP/1.1\r\n\t\tHost: h[ мкс.]\n"
              L"\tRequest completely sent off[ мкс.]\n"
              L"\tЗаголовки ответа:\n\t\tHTTP/1.1 200 OK[ мкс.]\n"
              L"\t\tContent-Length: 5[ мкс.]\n"
              L"\tТело ответа: 5 байт[ мкс.]\n"
              L"\tЗаголовки ответа:\n\t\tX-Trailer: 1[ мкс.]\n");
}

TEST_F(TransferTraceTest, FtpPasswordCommandIsMasked) {
    Event(CURLINFO_HEADER_OUT, "USER bob\r\n");
    Event(CURLINFO_HEADER_OUT, "PASS ftp-secret\r\n");
    Event(CURLINFO_HEADER_OUT, "pass lower-secret\r\n");
    Event(CURLINFO_HEADER_OUT, "PASSIVE-LIKE not-a-password\r\n");
    const std::wstring text = Written();
    EXPECT_EQ(text.find(L"ftp-secret"), std::wstring::npos);
    EXPECT_EQ(text.find(L"lower-secret"), std::wstring::npos);
    EXPECT_NE(text.find(L"USER bob"), std::wstring::npos);
    EXPECT_NE(text.find(L"PASS ***value hidden***"), std::wstring::npos);
    EXPECT_NE(text.find(L"PASSIVE-LIKE not-a-password"), std::wstring::npos);
}

TEST_F(TransferTraceTest, LevelFollowsThePolicy) {
    testing::SetLogLevel(L"минимальный");
    trace.Restart();
    EXPECT_EQ(Written(HttpStatus::Ok), L"");
    trace.Restart();
    EXPECT_NE(Written(HttpStatus::ServiceUnavailable), L"");
}

TEST(CurlError, CarriesCurlCodeAndText) {
    const CurlError error(CURLE_COULDNT_CONNECT);
    EXPECT_EQ(error.ErrorCode(), 7);
    EXPECT_EQ(error.ErrorMessage(), L"Couldn't connect to server");
    EXPECT_EQ(error.ClassSignature(), Exception::StaticClassSignature());
    const IncorrectUrlException url(1, L"bad");
    auto signature = Exception::StaticClassSignature();
    signature.push_back(typeid(IncorrectUrlException));
    EXPECT_EQ(url.ClassSignature(), signature);
}

}  // namespace
}  // namespace ovra::communication
