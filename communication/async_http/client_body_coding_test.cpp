// How the asynchronous client takes a coded body, whether the caller asked for it decoded or
// left decoding to the client: a coded stream that did not reach its end is a cut transfer
// whatever ended the body, and a transfer coding is undone like a content coding, or the
// transfer fails naming it.
#include <gtest/gtest.h>

#include <string>

#include "communication/async_http/client.h"
#include "communication/async_http/client_test_support.h"

namespace ovra::communication::async_http {
namespace {

using test::Await;
using test::Body;
using test::HttpUrl;
using test::MakeRequest;
using test::Narrow;
using test::Pattern;

// The ways a caller leaves the body's codings to the client.
struct Mode {
    const char* name;
    const wchar_t* acceptEncoding;  // null: none sent by the caller
    RequestOptions options;
    // Whether content codings are undone (transfer codings always are).
    bool decodesContent;
};

const Mode kModes[] = {
    {"not asked decoded", nullptr, 0, true},
    {"not asked decoded, gzip accepted", L"gzip", 0, true},
    {"not asked decoded, identity only", L"identity", 0, false},
    {"asked decoded", nullptr, DECODED_BODY, true},
    {"asked decoded, identity only", L"identity", DECODED_BODY, true},
};

class ClientBodyCodingTest : public ::testing::Test {
protected:
    Response Get(const Mode& mode, const std::string& path) {
        auto request = MakeRequest(HttpUrl(std::wstring(path.begin(), path.end())));
        if (mode.acceptEncoding) request->headers.Add(L"Accept-Encoding", mode.acceptEncoding);
        return Await(client_.Get(std::move(request), mode.options));
    }

    Client client_{L"ovra-test/1.0"};
};

// A server that compresses as it sends may end the body by closing the connection, without a
// length: only the coded stream tells whether all of it came. Whole bodies, closed or
// chunked or with a length, still arrive whole.
TEST_F(ClientBodyCodingTest, ACutGzipBodyFailsAsCutWhateverEndedIt) {
    const std::string document = Pattern(300000);
    for (const Mode& mode : kModes) {
        if (!mode.decodesContent) continue;
        for (const char* framing : {"close", "chunked", "length"}) {
            for (const char* form : {"whole", "cut"}) {
                SCOPED_TRACE(std::string(mode.name) + ", " + form + ", " + framing);
                Response response = Get(mode, std::string("/encoded?n=300000&label=gzip&form=") +
                                                  form + "&framing=" + framing);
                const std::string error = Narrow(response.errorText);
                if (std::string(form) == "whole") {
                    EXPECT_EQ(response.status, HttpStatus::Ok) << error;
                    const std::string body = Body(response);
                    EXPECT_TRUE(body == document) << body.size() << " bytes";
                } else {
                    EXPECT_EQ(response.status, HttpStatus::PartialFile) << error;
                    EXPECT_NE(error.find("Cut transfer: "), std::string::npos) << error;
                }
            }
        }
    }
}

// "Transfer-Encoding: gzip, chunked": the gzip is undone after the chunks, whichever way the
// caller takes the body; a content coding beneath it is undone where the caller's choice
// says so. A transfer coding this client cannot undo fails the request naming it: a body
// is never its transfer-coded bytes.
TEST_F(ClientBodyCodingTest, TransferCodingsAreUndoneOrTheTransferFailsNamingThem) {
    const std::string document = Pattern(300000);
    struct Case {
        const char* query;
        HttpStatus status;
        const char* text;  // in the error text; null: the body is the document
    };
    const Case cases[] = {
        {"te=gzip,%20chunked", HttpStatus::Ok, nullptr},
        {"te=gzip,chunked&ce=gzip", HttpStatus::Ok, nullptr},
        {"te=deflate,%20chunked", HttpStatus::Ok, nullptr},
        {"te=gzip", HttpStatus::Ok, nullptr},
        {"te=gzip,%20chunked&form=cut", HttpStatus::PartialFile, "Cut transfer: "},
        {"te=gzip&form=cut", HttpStatus::PartialFile, "Cut transfer: "},
        {"te=x-unheard,%20chunked", HttpStatus::TransportError, "\"x-unheard\""},
        {"te=compress,%20chunked", HttpStatus::TransportError, "\"compress\""},
    };
    for (const Mode& mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.query);
            Response response = Get(mode, std::string("/transfercoded?n=300000&") + c.query);
            const std::string error = Narrow(response.errorText);
            EXPECT_EQ(response.status, c.status) << error;
            if (c.text) {
                EXPECT_NE(error.find(c.text), std::string::npos) << error;
                continue;
            }
            const std::string body = Body(response);
            // A content coding the caller keeps stays on the body.
            const bool contentKept =
                std::string(c.query).find("ce=gzip") != std::string::npos && !mode.decodesContent;
            EXPECT_TRUE((contentKept ? test::Gunzip(body) : body) == document)
                << body.size() << " bytes";
        }
    }
}

}  // namespace
}  // namespace ovra::communication::async_http
