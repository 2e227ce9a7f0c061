/*
 * Checks how a request keeps its service address, guards unset settings and swaps its body source,
 * and that a response built without a stream throws until one is set.
 */
#include "communication/async_http/request.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/files/test_temp_folder.h"
#include "communication/async_http/response.h"

namespace ovra::communication::async_http {
namespace {

// Drains the body source until a read reports zero bytes. The buffer is reused, so only the first
// `r.bytes` characters of each read are appended. The source is dereferenced unchecked, so a body
// must be set first.
std::string SentBody(Request& request) {
    std::string all;
    char buffer[16];
    for (IDataSource::ReadResult r; (r = request.dataSource->Read(buffer, sizeof buffer)).bytes;) {
        all.append(buffer, r.bytes);
    }
    return all;
}

TEST(Request, TheServiceAddressStartsAsTheUrlAndStaysWhenTheUrlChanges) {
    Request request(L"https://127.0.0.1/a");
    EXPECT_EQ(request.serviceAddress, L"https://127.0.0.1/a");
    request.SetUrl(L"https://127.0.0.1/b");
    EXPECT_EQ(request.serviceAddress, L"https://127.0.0.1/a");
}

TEST(Request, SettingsMustBeGivenBeforeTheyAreRead) {
    Request request;
    EXPECT_EQ(ovra::test::ThrownMessage([&] { request.GetSettingsRef(); }),
              L"async_http::Request: settings not set");
    request.SetSettings(Settings());
    EXPECT_TRUE(request.HasSettings());
    EXPECT_NO_THROW(request.GetSettingsRef());
}

TEST(Request, BodySettersReplaceTheSourceAndAnEmptyStreamRemovesIt) {
    Request request;
    const std::string payload = "payload";
    request.SetData(ArrayView<char>(payload.data(), payload.size()));
    EXPECT_EQ(request.dataSource->TotalSize(), payload.size());
    EXPECT_EQ(SentBody(request), payload);

    std::istringstream external("external");
    // The stream stands at offset 3, yet the whole "external" is expected, not "ernal": the body
    // starts at the stream's beginning wherever the caller left it.
    external.seekg(3);
    request.SetExternalStream(external);
    EXPECT_EQ(SentBody(request), "external");

    request.SetStream(nullptr);
    EXPECT_FALSE(request.dataSource);
}

TEST(Response, DataWithoutAStreamIsRefused) {
    Response response(HttpStatus::Ok, std::nullopt, nullptr, HttpHeaders(), CookieStorage(), L"m",
                      {L"u"}, std::nullopt);
    EXPECT_TRUE(response.errorText.empty());
    EXPECT_EQ(ovra::test::ThrownMessage([&] { response.Data(); }),
              L"No data in async http response");
    response.SetData(std::make_unique<std::istringstream>("body"));
    std::string body;
    // Extraction stops at whitespace, so this reads the whole body only because "body" is a single
    // word.
    response.Data() >> body;
    EXPECT_EQ(body, "body");
}

}  // namespace
}  // namespace ovra::communication::async_http
