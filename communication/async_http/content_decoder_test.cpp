#include "communication/async_http/content_decoder.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/config/config_test_support.h"
#include "communication/async_http/client_test_support.h"
#include "communication/async_http/decoding_body_writer.h"

namespace ovra::communication {
namespace {

using async_http::test::Narrow;

// The zlib encoder with the given window bits: 15 the zlib form, -15 raw deflate, 31 gzip.
std::string Deflated(const std::string& plain, int bits) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, plain.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string BrotliEncoded(const std::string& plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// The body as the decoder sees it in pieces of `piece` bytes; the failure text of a damaged
// body, or of its end.
struct DecodedInPieces {
    std::string body;
    std::optional<ContentDecodingFailure> failure;
};

DecodedInPieces DecodeInPieces(const std::vector<ContentCoding>& codings, const std::string& sent,
                               std::size_t piece) {
    DecodedInPieces result;
    ContentDecoder decoder(codings);
    try {
        for (std::size_t at = 0; at < sent.size(); at += piece) {
            decoder.Decode(sent.data() + at, std::min(piece, sent.size() - at), result.body);
        }
    } catch (const Exception& e) {
        result.failure = ContentDecodingFailure{HttpStatus::TransportError, e.ErrorMessage()};
        return result;
    }
    result.failure = decoder.End();
    return result;
}

TEST(ContentDecodingPlanTest, LabelsAreUndoneLastFirstUpToOneNoOneKnows) {
    using C = ContentCoding;
    struct Case {
        const wchar_t* header;
        std::vector<ContentCoding> codings;
        const wchar_t* unknown;
        const wchar_t* undecodable;
    };
    const Case cases[] = {
        {L"gzip", {C::Gzip}, L"", L""},
        {L" X-GZIP ", {C::Gzip}, L"", L""},
        {L"deflate", {C::Deflate}, L"", L""},
        {L"gzip, br", {C::Brotli, C::Gzip}, L"", L""},
        {L"gzip,gzip", {C::Gzip, C::Gzip}, L"", L""},
        {L"identity", {}, L"", L""},
        {L"", {}, L"", L""},
        {L"binary", {}, L"binary", L""},
        {L"UTF-8", {}, L"UTF-8", L""},
        // A store's label over a real coding: the coding is undone, the label kept.
        {L"aws-chunked, gzip", {C::Gzip}, L"aws-chunked", L""},
        // A coding under a label no one knows cannot be reached.
        {L"gzip, binary", {}, L"binary", L""},
        {L"zstd", {}, L"", L"zstd"},
        {L"gzip, compress", {}, L"", L"compress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.header));
        const ContentDecodingPlan plan = PlanContentDecoding(StringView(c.header));
        EXPECT_EQ(plan.codings, c.codings);
        EXPECT_EQ(plan.unknown, c.unknown);
        EXPECT_EQ(plan.undecodable, c.undecodable);
    }
}

// Every coding, whole, cut in half, followed by stray bytes, or not coded at all, fed at
// once and in pieces that split headers and trailers: a whole stream gives the document; a
// cut one is a cut transfer, never a whole body; stray bytes and damaged data a bad transfer.
TEST(ContentDecoderTest, OnlyAStreamThatReachedItsEndWithNothingAfterIsWhole) {
    const std::string plain = async_http::test::Pattern(200000);
    using C = ContentCoding;
    struct Coded {
        const char* name;
        std::vector<ContentCoding> codings;
        std::string sent;
    };
    const Coded coded[] = {
        {"gzip", {C::Gzip}, Deflated(plain, 31)},
        {"deflate, zlib form", {C::Deflate}, Deflated(plain, 15)},
        {"deflate, raw", {C::Deflate}, Deflated(plain, -15)},
        {"br", {C::Brotli}, BrotliEncoded(plain)},
        {"gzip, gzip", {C::Gzip, C::Gzip}, Deflated(Deflated(plain, 31), 31)},
        {"gzip, br", {C::Brotli, C::Gzip}, BrotliEncoded(Deflated(plain, 31))},
    };
    for (const Coded& c : coded) {
        for (std::size_t piece : {std::size_t{1} << 30, std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const DecodedInPieces whole = DecodeInPieces(c.codings, c.sent, piece);
            EXPECT_FALSE(whole.failure) << Narrow(whole.failure->text);
            EXPECT_TRUE(whole.body == plain) << whole.body.size() << " bytes";
            if (piece == 1) continue;  // the others need no byte-by-byte run

            const DecodedInPieces cut =
                DecodeInPieces(c.codings, c.sent.substr(0, c.sent.size() / 2), piece);
            ASSERT_TRUE(cut.failure);
            EXPECT_EQ(cut.failure->status, HttpStatus::PartialFile);
            EXPECT_EQ(Narrow(cut.failure->text).rfind("Cut transfer: ", 0), 0u)
                << Narrow(cut.failure->text);

            const DecodedInPieces stray = DecodeInPieces(c.codings, c.sent + "stray!\n", piece);
            ASSERT_TRUE(stray.failure);
            EXPECT_EQ(stray.failure->status, HttpStatus::TransportError);
            EXPECT_NE(Narrow(stray.failure->text).find("7 stray bytes"), std::string::npos)
                << Narrow(stray.failure->text);
            // What came before the stray bytes was whole.
            EXPECT_TRUE(stray.body == plain);

            const DecodedInPieces damaged = DecodeInPieces(c.codings, plain, piece);
            ASSERT_TRUE(damaged.failure);
            EXPECT_EQ(damaged.failure->status, HttpStatus::TransportError);
            EXPECT_NE(Narrow(damaged.failure->text).find("is damaged"), std::string::npos)
                << Narrow(damaged.failure->text);
        }
    }
}

// A target that refuses its first offers, as a body reader that has not asked for more.
class BusyTarget final : public ITransferBodyWriter {
public:
    explicit BusyTarget(int refusals) : refusals_(refusals) {}
    BodyData TakeBodyData() override { throw std::logic_error("not a body data writer"); }
    int Write(const char* data, std::size_t size) override {
        if (refusals_ > 0) {
            --refusals_;
            return kBusy;
        }
        taken.append(data, size);
        return kAccepted;
    }
    void Finish(std::exception_ptr) override {}
    void Wait() override {}
    bool WaitFor(const DateTimeDelta&) override { return true; }
    bool WaitUntil(const DateTime&) override { return true; }
    bool IsReady() const override { return true; }
    void SetTotalSize(uint64_t) override {}
    void SetMaxChunkSize(uint64_t) override {}
    void SetMinChunkSize(uint64_t) override {}

    std::string taken;

private:
    int refusals_;
};

// libcurl gives a paused write's bytes again, alone or with more behind them: each byte is
// decoded once, and the decoded body goes out whole and in order.
TEST(DecodingBodyWriterTest, BytesGivenAgainAfterAPauseAreDecodedOnce) {
    const std::string plain = async_http::test::Pattern(100000);
    const std::string sent = Deflated(plain, 31);
    const std::size_t half = sent.size() / 2;
    for (int refusals : {1, 2}) {
        SCOPED_TRACE(refusals);
        auto writer = DecodingBodyWriter::For(StringView(L"gzip"));
        ASSERT_TRUE(writer);
        BusyTarget target(refusals);
        // The first half is taken by the decoder but not by the target: it comes again,
        // the second time with the rest behind it.
        EXPECT_EQ(writer->Write(target, sent.data(), half), ITransferBodyWriter::kBusy);
        int result = ITransferBodyWriter::kBusy;
        for (int tries = 0; result == ITransferBodyWriter::kBusy && tries < 5; ++tries) {
            result = writer->Write(target, sent.data(), sent.size());
        }
        EXPECT_EQ(result, ITransferBodyWriter::kAccepted);
        EXPECT_FALSE(writer->End());
        EXPECT_TRUE(target.taken == plain) << target.taken.size() << " bytes";
    }
}

TEST(DecodingBodyWriterTest, ALabelNamingNoEncodingKeepsTheBodyWithAWarning) {
    struct Case {
        const wchar_t* label;
        bool decoded;
        bool warned;
        bool refused;
    };
    const Case cases[] = {
        {L"binary", false, true, false},      {L"utf-8", false, true, false},
        {L"aws-chunked", false, true, false}, {L"identity", false, false, false},
        {L"gzip", true, false, false},        {L"zstd", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.label));
        testing::LogCapture log;
        auto writer = DecodingBodyWriter::For(StringView(c.label));
        EXPECT_EQ(writer != nullptr, c.decoded);
        bool warned = false;
        for (const std::wstring& line : log.Messages(log::Warning)) {
            warned |= line.find(std::wstring(L"\"") + c.label + L"\"") != std::wstring::npos;
        }
        EXPECT_EQ(warned, c.warned);
        if (!writer) continue;
        BusyTarget target(0);
        const int result = writer->Write(target, "x", 1);
        EXPECT_EQ(result == ITransferBodyWriter::kFailed, c.refused);
        if (c.refused) {
            ASSERT_TRUE(writer->Failure());
            EXPECT_NE(writer->Failure()->text.find(L"\"zstd\""), std::wstring::npos);
        }
    }
}

class DecodedBodyClientTest : public ::testing::Test {
protected:
    void TearDown() override { testing::ResetStore(); }
    async_http::Client client_{L"ovra-test/1.0"};
};

// A caller that asks for the decoded body and accepts only the identity encoding, against
// servers that label or encode their bodies each their own way: the body is the document
// when whole; a cut coded stream is a cut transfer whatever ended the body (its length, the
// last chunk, the connection's close), never a whole one; neither stray bytes nor damaged
// data read as a failed disk write.
TEST_F(DecodedBodyClientTest, ABodyIsWholeOrTheTransferFailsNamingWhy) {
    const std::string document = async_http::test::Pattern(300000);
    struct Case {
        const char* label;
        const char* form;
        const char* framing;
        HttpStatus status;
        const char* text;  // in the error text; null: the body is the document
    };
    const Case cases[] = {
        {"binary", "plain", "length", HttpStatus::Ok, nullptr},
        {"utf-8", "plain", "chunked", HttpStatus::Ok, nullptr},
        {"aws-chunked", "plain", "close", HttpStatus::Ok, nullptr},
        {"gzip", "whole", "length", HttpStatus::Ok, nullptr},
        {"x-gzip", "whole", "chunked", HttpStatus::Ok, nullptr},
        {"gzip", "whole", "close", HttpStatus::Ok, nullptr},
        {"aws-chunked,gzip", "whole", "length", HttpStatus::Ok, nullptr},
        {"gzip", "cut", "length", HttpStatus::PartialFile, "Cut transfer: "},
        {"gzip", "cut", "chunked", HttpStatus::PartialFile, "Cut transfer: "},
        {"gzip", "cut", "close", HttpStatus::PartialFile, "Cut transfer: "},
        {"gzip", "stray", "length", HttpStatus::TransportError, "7 stray bytes"},
        {"gzip", "stray", "chunked", HttpStatus::TransportError, "7 stray bytes"},
        {"gzip", "plain", "length", HttpStatus::TransportError, "is damaged"},
        {"zstd", "whole", "length", HttpStatus::TransportError, "\"zstd\""},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.label) + " " + c.form + " " + c.framing;
        SCOPED_TRACE(name);
        const std::string path = "/encoded?n=300000&label=" + std::string(c.label) +
                                 "&form=" + c.form + "&framing=" + c.framing;
        auto request = async_http::test::MakeRequest(
            async_http::test::HttpUrl(std::wstring(path.begin(), path.end())));
        request->headers.Add(L"Accept-Encoding", L"identity");
        async_http::Response response =
            async_http::test::Await(client_.Get(std::move(request), async_http::DECODED_BODY));
        const std::string error = Narrow(response.errorText);
        EXPECT_EQ(response.status, c.status) << error;
        EXPECT_EQ(error.find("Failed writing"), std::string::npos) << error;
        if (c.text) {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        } else {
            const std::string body = async_http::test::Body(response);
            EXPECT_TRUE(body == document) << body.size() << " bytes";
        }
    }
}

}  // namespace
}  // namespace ovra::communication
