// How the asynchronous client takes a coded body, whether the caller asked for it decoded or
// left decoding to the client: a coded stream that did not reach its end is a cut transfer
// whatever ended the body, and a transfer coding is undone like a content coding, or the
// transfer fails naming it.
#include <gtest/gtest.h>

#include <string>

#include "communication/async_http/client.h"
#include "communication/async_http/client_test_support.h"
#include "communication/client/http_status_codes.h"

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

// Whatever the success status, the body is the document asked for: a cut coded stream fails it
// as cut under 201, 203 or 206 (a range of a stored ".gz", a rewriting proxy's answer) as
// under 200, and a whole one keeps the server's status.
TEST_F(ClientBodyCodingTest, ACutGzipBodyFailsAsCutUnderEverySuccessStatus) {
    const std::string document = Pattern(300000);
    for (const Mode& mode : kModes) {
        if (!mode.decodesContent) continue;
        for (const int code : {200, 201, 203, 206}) {
            for (const char* framing : {"close", "chunked", "length"}) {
                for (const char* form : {"whole", "cut"}) {
                    SCOPED_TRACE(std::string(mode.name) + ", " + std::to_string(code) + ", " +
                                 form + ", " + framing);
                    Response response =
                        Get(mode, "/encoded?n=300000&label=gzip&code=" + std::to_string(code) +
                                      "&form=" + form + "&framing=" + framing);
                    const std::string error = Narrow(response.errorText);
                    if (std::string(form) == "cut") {
                        EXPECT_EQ(response.status, HttpStatus::PartialFile) << error;
                        EXPECT_NE(error.find("Cut transfer: "), std::string::npos) << error;
                        continue;
                    }
                    EXPECT_EQ(response.status, HttpCodeToStatus(code)) << error;
                    const std::string body = Body(response);
                    EXPECT_TRUE(body == document) << body.size() << " bytes";
                }
            }
        }
    }
}

// An error answer whose body is labelled with a coding but does not decode is still the
// server's answer: its status stays, so that messages and retries go by it, and what was
// wrong with the body is its error text.
TEST_F(ClientBodyCodingTest, AnErrorAnswerWhoseBodyDoesNotDecodeKeepsItsStatus) {
    struct Case {
        const char* query;
        const char* text;  // in the error text
    };
    const Case cases[] = {
        {"label=zstd&form=plain", "\"zstd\""},
        {"label=compress&form=plain&framing=chunked", "\"compress\""},
        {"label=gzip&form=damaged", "Bad transfer: the body's gzip data is damaged"},
        {"label=gzip&form=plain&framing=close", "Bad transfer: the body's gzip data is damaged"},
        {"label=gzip&form=cut&framing=chunked", "Cut transfer: "},
        {"label=gzip&form=stray", "7 stray bytes"},
    };
    for (const Mode& mode : kModes) {
        if (!mode.decodesContent) continue;
        for (const int code : {404, 503}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(mode.name) + ", " + std::to_string(code) + ", " + c.query);
                Response response =
                    Get(mode, "/encoded?n=3000&code=" + std::to_string(code) + "&" + c.query);
                const std::string error = Narrow(response.errorText);
                EXPECT_EQ(response.status, HttpCodeToStatus(code)) << error;
                EXPECT_NE(error.find(c.text), std::string::npos) << error;
            }
        }
    }
}

// A body labelled gzip that the server declared (chunked, or up to the connection's close)
// but that ends before its first byte is cut as one that ends after it. Answers without a body
// keep passing whatever their label: HEAD, 204, 304, "Content-Length: 0".
TEST_F(ClientBodyCodingTest, ACodedBodyCutBeforeItsFirstByteIsCut) {
    struct Case {
        const char* query;
        bool head;
        HttpStatus status;  // PartialFile: cut; else passes with no body
    };
    const Case cases[] = {
        {"form=empty&framing=close", false, HttpStatus::PartialFile},
        {"form=empty&framing=chunked", false, HttpStatus::PartialFile},
        {"form=first&framing=close", false, HttpStatus::PartialFile},
        {"form=first&framing=chunked", false, HttpStatus::PartialFile},
        {"form=empty&framing=close&code=201", false, HttpStatus::PartialFile},
        {"form=empty&framing=length", false, HttpStatus::Ok},
        {"form=whole&framing=close", true, HttpStatus::Ok},
        {"form=whole&framing=chunked", true, HttpStatus::Ok},
        {"form=whole&framing=length", true, HttpStatus::Ok},
        {"form=empty&framing=chunked&code=204", false, HttpStatus::NoContent},
        {"form=empty&framing=chunked&code=304", false, HttpStatus::NotModified},
        {"form=empty&framing=chunked&code=304", true, HttpStatus::NotModified},
    };
    for (const Mode& mode : kModes) {
        if (!mode.decodesContent) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.query + (c.head ? ", HEAD" : ""));
            const std::string path = std::string("/encoded?n=300000&label=gzip&") + c.query;
            auto request = MakeRequest(HttpUrl(std::wstring(path.begin(), path.end())));
            if (mode.acceptEncoding) request->headers.Add(L"Accept-Encoding", mode.acceptEncoding);
            Response response = Await(c.head ? client_.Head(std::move(request), mode.options)
                                             : client_.Get(std::move(request), mode.options));
            const std::string error = Narrow(response.errorText);
            EXPECT_EQ(response.status, c.status) << error;
            if (c.status == HttpStatus::PartialFile) {
                EXPECT_NE(error.find("Cut transfer: "), std::string::npos) << error;
            } else {
                EXPECT_EQ(error, "");
                EXPECT_EQ(Body(response), "");
            }
        }
    }
}

// "Transfer-Encoding: gzip, chunked": the gzip is undone after the chunks// "Transfer-Encoding:
// gzip, chunked": the gzip is undone after the chunks, whichever way the caller takes the body; a
// content coding beneath it is undone where the caller's choice says so. A transfer coding this
// client cannot undo fails the request naming it: a body is never its transfer-coded bytes.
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
