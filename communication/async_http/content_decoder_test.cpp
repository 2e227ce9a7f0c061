#include "communication/async_http/content_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/config/config_test_support.h"
#include "communication/async_http/client_test_support.h"
#include "communication/async_http/content_coding_test_support.h"
#include "communication/async_http/decoding_body_writer.h"

namespace ovra::communication {
namespace {

using async_http::test::Narrow;

using async_http::test::BrotliEncoded;
using async_http::test::BrotliZeros;
using async_http::test::Deflated;
using async_http::test::GzipZeros;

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

// A gzip body may hold several members one after another (files joined with cat, tools that
// compress in blocks): each is decoded, also inside another coding and with an empty member
// among them. What follows the last member and is no member still fails: a member that starts
// but is cut is a cut transfer, one damaged is damaged, other bytes are stray.
TEST(ContentDecoderTest, GzipMembersInARowAreEachDecoded) {
    const std::string first = async_http::test::Pattern(150000);
    const std::string second = async_http::test::PackageLike(90000);
    const std::string members = Deflated(first, 31) + Deflated("", 31) + Deflated(second, 31);
    using C = ContentCoding;
    struct Case {
        const char* name;
        std::vector<ContentCoding> codings;
        std::string sent;
        std::string body;     // what it decodes to, whole or up to its failure
        const char* failure;  // the start of the failure's text; null: whole
    };
    const Case cases[] = {
        {"three members", {C::Gzip}, members, first + second, nullptr},
        {"members inside gzip", {C::Gzip, C::Gzip}, Deflated(members, 31), first + second, nullptr},
        {"members inside br",
         {C::Brotli, C::Gzip},
         BrotliEncoded(members),
         first + second,
         nullptr},
        {"stray bytes after the members",
         {C::Gzip},
         members + "stray!\n",
         first + second,
         "Bad transfer: 7 stray bytes"},
        {"a lone first byte of a member",
         {C::Gzip},
         members + "\x1f",
         first + second,
         "Bad transfer: 1 stray bytes"},
        {"zero bytes after a member",
         {C::Gzip},
         Deflated(first, 31) + std::string(512, '\0'),
         first,
         "Bad transfer: 512 stray bytes"},
        {"a member cut",
         {C::Gzip},
         Deflated(first, 31) + Deflated(second, 31).substr(0, 5000),
         first,
         "Cut transfer: "},
        {"a member cut in its magic",
         {C::Gzip},
         Deflated(first, 31) + "\x1f\x8b",
         first,
         "Cut transfer: "},
        {"a member damaged",
         {C::Gzip},
         Deflated(first, 31) + "\x1f\x8b\x07"
                               "damaged",
         first,
         "Bad transfer: the body's gzip data is damaged"},
        {"zlib streams in a row",
         {C::Deflate},
         Deflated(first, 15) + Deflated(second, 15),
         first,
         "Bad transfer: "},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t{1} << 30, std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const DecodedInPieces decoded = DecodeInPieces(c.codings, c.sent, piece);
            if (!c.failure) {
                EXPECT_FALSE(decoded.failure) << Narrow(decoded.failure->text);
                EXPECT_TRUE(decoded.body == c.body) << decoded.body.size() << " bytes";
                continue;
            }
            ASSERT_TRUE(decoded.failure);
            EXPECT_EQ(Narrow(decoded.failure->text).rfind(c.failure, 0), 0u)
                << Narrow(decoded.failure->text);
            EXPECT_TRUE(decoded.body.compare(0, c.body.size(), c.body) == 0)
                << decoded.body.size() << " bytes";
        }
    }
}

// The decoder's output as a sink that stops it every `stopEvery` pieces sees it, the body
// given in pieces of `piece` bytes and what a stop left given again.
struct StoppedAndResumed {
    std::string body;
    std::size_t largest = 0;
    // Pieces handed out after a stop within the same call.
    int afterStop = 0;
    std::optional<ContentDecodingFailure> failure;
};

StoppedAndResumed DecodeStoppingEvery(const std::vector<ContentCoding>& codings,
                                      const std::string& sent, std::size_t piece, int stopEvery) {
    StoppedAndResumed result;
    ContentDecoder decoder(codings);
    int pieces = 0;
    bool stopped = false;
    const ContentDecoder::Sink sink = [&](const char* data, std::size_t size) {
        if (stopped) ++result.afterStop;
        result.body.append(data, size);
        result.largest = std::max(result.largest, size);
        stopped = ++pieces % stopEvery == 0;
        return !stopped;
    };
    for (std::size_t at = 0; at < sent.size() || decoder.Stopped();) {
        stopped = false;
        at += decoder.Decode(sent.data() + at, std::min(piece, sent.size() - at), sink);
    }
    result.failure = decoder.End();
    return result;
}

// Bodies that decode to thousands of times their size, and ordinary ones, through one coding
// or a chain: every piece handed out holds at most kMaxPiece bytes; a sink's stop ends the
// call at once, and the bytes a stop left, given again, go on where it stopped, so that the
// body comes out whole and in order however often it is stopped.
TEST(ContentDecoderTest, PiecesAreBoundedAndAStopGoesOnWhereItStopped) {
    const std::string plain = async_http::test::Pattern(300000);
    const std::string zeros(async_http::test::kZeroBlock, '\0');
    using C = ContentCoding;
    struct Coded {
        const char* name;
        std::vector<ContentCoding> codings;
        std::string sent;
        const std::string& decoded;
    };
    const Coded coded[] = {
        {"gzip", {C::Gzip}, Deflated(plain, 31), plain},
        {"deflate, raw", {C::Deflate}, Deflated(plain, -15), plain},
        {"deflate, zlib form", {C::Deflate}, Deflated(plain, 15), plain},
        {"br", {C::Brotli}, BrotliEncoded(plain), plain},
        {"gzip, br", {C::Brotli, C::Gzip}, BrotliEncoded(Deflated(plain, 31)), plain},
        {"gzip of zeros", {C::Gzip}, GzipZeros(1, false), zeros},
        {"br of zeros", {C::Brotli}, BrotliZeros(1), zeros},
        {"gzip, gzip of zeros", {C::Gzip, C::Gzip}, GzipZeros(1, true), zeros},
        {"br, gzip of zeros", {C::Gzip, C::Brotli}, Deflated(BrotliZeros(1), 31), zeros},
        {"gzip, gzip, br of zeros",
         {C::Brotli, C::Gzip, C::Gzip},
         BrotliEncoded(GzipZeros(1, true)),
         zeros},
    };
    for (const Coded& c : coded) {
        for (std::size_t piece : {std::size_t{1} << 30, std::size_t{1000}, std::size_t{3}}) {
            for (int stopEvery : {1, 3, 1 << 30}) {
                SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) +
                             ", a stop every " + std::to_string(stopEvery) + " pieces");
                const StoppedAndResumed out =
                    DecodeStoppingEvery(c.codings, c.sent, piece, stopEvery);
                EXPECT_FALSE(out.failure) << Narrow(out.failure->text);
                EXPECT_TRUE(out.body == c.decoded) << out.body.size() << " bytes";
                EXPECT_LE(out.largest, ContentDecoder::kMaxPiece);
                EXPECT_EQ(out.afterStop, 0);
            }
        }
    }
}

// A cut stream, given whole in one call or in pieces with stops between: the same bytes
// come out before the verdict, which is the same; the decoder hands out all that the bytes
// it got decode to, not only what fits one piece.
TEST(ContentDecoderTest, ACutStreamGivesTheSameBytesHoweverItComes) {
    const std::string package = async_http::test::PackageLike(600000);
    const std::string zeros(async_http::test::kZeroBlock, '\0');
    using C = ContentCoding;
    struct Coded {
        const char* name;
        std::vector<ContentCoding> codings;
        std::string sent;
        const std::string& plain;
    };
    const Coded coded[] = {
        {"gzip", {C::Gzip}, Deflated(package, 31), package},
        {"deflate", {C::Deflate}, Deflated(package, 15), package},
        {"br", {C::Brotli}, BrotliEncoded(package), package},
        {"gzip, br", {C::Brotli, C::Gzip}, BrotliEncoded(Deflated(package, 31)), package},
        {"gzip of zeros", {C::Gzip}, GzipZeros(2, false), zeros},
        // Cut after the first block: 14 bytes that decode to 16 MiB.
        {"br of zeros", {C::Brotli}, BrotliZeros(2), zeros},
    };
    for (const Coded& c : coded) {
        SCOPED_TRACE(c.name);
        const std::string& plain = c.plain;
        const std::string cut = c.sent.substr(0, c.sent.size() / 2);
        const StoppedAndResumed whole = DecodeStoppingEvery(c.codings, cut, cut.size(), 1 << 30);
        ASSERT_TRUE(whole.failure);
        EXPECT_EQ(whole.failure->status, HttpStatus::PartialFile);
        EXPECT_GT(whole.body.size(), ContentDecoder::kMaxPiece);
        for (std::size_t piece : {std::size_t{1}, std::size_t{100}}) {
            const StoppedAndResumed pieces = DecodeStoppingEvery(c.codings, cut, piece, 2);
            ASSERT_TRUE(pieces.failure);
            EXPECT_EQ(pieces.failure->text, whole.failure->text);
            EXPECT_TRUE(pieces.body == whole.body)
                << pieces.body.size() << " against " << whole.body.size() << " bytes";
        }
        EXPECT_TRUE(plain.compare(0, whole.body.size(), whole.body) == 0);
    }
}

// A target that refuses its first offers, as a body reader that has not asked for more.
// With `alternate`, it refuses every other offer from then on, as a reader as fast as the
// server.
class BusyTarget final : public ITransferBodyWriter {
public:
    explicit BusyTarget(int refusals, bool alternate = false)
        : refusals_(refusals), alternate_(alternate) {}
    BodyData TakeBodyData() override { throw std::logic_error("not a body data writer"); }
    int Write(const char* data, std::size_t size) override {
        if (refusals_ > 0) {
            --refusals_;
            return kBusy;
        }
        if (alternate_) refusals_ = 1;
        taken.append(data, size);
        largest = std::max(largest, size);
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
    std::size_t largest = 0;

private:
    int refusals_;
    bool alternate_;
};

// The body given to the writer as libcurl gives it, in pieces of 16 KiB, each given again as
// long as the writer answers busy; with `stillWanted`, asked between decoded pieces.
int WriteAsLibcurl(DecodingBodyWriter& writer, ITransferBodyWriter& target, const std::string& sent,
                   const DecodingBodyWriter::WantedCheck& stillWanted = nullptr) {
    constexpr std::size_t kPiece = 16384;
    for (std::size_t at = 0; at < sent.size();) {
        const std::size_t size = std::min(kPiece, sent.size() - at);
        const int result = writer.Write(target, sent.data() + at, size, stillWanted);
        if (result == ITransferBodyWriter::kFailed) return result;
        if (result == ITransferBodyWriter::kAccepted) at += size;
    }
    return ITransferBodyWriter::kAccepted;
}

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

// 64 MiB in 64 KB of gzip: the target gets it in pieces of at most kMaxPiece bytes, however
// much one piece of the transfer decodes to, and a target busy for every other piece still
// gets all of it in order.
TEST(DecodingBodyWriterTest, ABodyThatDecodesToMuchReachesTheTargetInBoundedPieces) {
    const std::string sent = GzipZeros(4, false);
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "a busy target" : "a ready target");
        auto writer = DecodingBodyWriter::For(StringView(L"gzip"));
        ASSERT_TRUE(writer);
        BusyTarget target(0, busy);
        EXPECT_EQ(WriteAsLibcurl(*writer, target, sent), ITransferBodyWriter::kAccepted);
        EXPECT_FALSE(writer->End());
        EXPECT_LE(target.largest, ContentDecoder::kMaxPiece);
        EXPECT_EQ(target.taken.size(), 4 * async_http::test::kZeroBlock);
        EXPECT_EQ(target.taken.find_first_not_of('\0'), std::string::npos);
    }
}

// A transfer that no longer wants the body, asked between the pieces of one write: the write
// ends at once with its answer, the target gets nothing more, and a pause so ended goes on
// where it stopped when it is resumed. What the check throws is not the decoder's failure.
TEST(DecodingBodyWriterTest, AWriteAsksBetweenItsPiecesWhetherTheBodyIsStillWanted) {
    const std::string sent = GzipZeros(1, false);
    for (int answer : {ITransferBodyWriter::kBusy, ITransferBodyWriter::kFailed}) {
        SCOPED_TRACE(answer);
        auto writer = DecodingBodyWriter::For(StringView(L"gzip"));
        BusyTarget target(0);
        int asked = 0;
        const auto check = [&] { return ++asked == 3 ? answer : ITransferBodyWriter::kAccepted; };
        EXPECT_EQ(writer->Write(target, sent.data(), sent.size(), check), answer);
        EXPECT_EQ(asked, 3);
        EXPECT_EQ(target.taken.size(), 3 * ContentDecoder::kMaxPiece);
        if (answer == ITransferBodyWriter::kBusy) {
            // Resumed: libcurl gives the same bytes again.
            EXPECT_EQ(writer->Write(target, sent.data(), sent.size(), check),
                      ITransferBodyWriter::kAccepted);
            EXPECT_FALSE(writer->End());
            EXPECT_EQ(target.taken.size(), async_http::test::kZeroBlock);
        }
    }
    auto writer = DecodingBodyWriter::For(StringView(L"gzip"));
    BusyTarget target(0);
    const auto throwing = []() -> int { throw std::runtime_error("callback broke"); };
    EXPECT_THROW(writer->Write(target, sent.data(), sent.size(), throwing), std::runtime_error);
    EXPECT_FALSE(writer->Failure());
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
        {"gzip", "members", "chunked", HttpStatus::Ok, nullptr},
        {"x-gzip", "members", "length", HttpStatus::Ok, nullptr},
        {"gzip", "members", "close", HttpStatus::Ok, nullptr},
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
