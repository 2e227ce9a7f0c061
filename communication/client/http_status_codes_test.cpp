/*
 * Checks the status conversions in each direction and then against each other. The expected
 * numbers are written out rather than taken from the table, so an accidental change to a row shows
 * up here.
 */
#include "communication/client/http_status_codes.h"

#include <gtest/gtest.h>

namespace ovra::communication {
namespace {

// The cases sit on both sides of each rule: 226 has a row and keeps its value, 227 has none and
// becomes 0, and 299 and 600 lie on either side of the 2xx fallback and the table.
TEST(HttpStatusCodes, CodesMapToValues) {
    const struct {
        int code;
        int value;
    } cases[] = {
        {200, 0},   {204, 204}, {250, 0},  {209, 0},  {226, 226}, {227, 0},   {299, 0},
        {304, 9},   {306, 6},   {309, 6},  {100, 6},  {199, 6},   {400, 10},  {404, 13},
        {415, 24},  {419, 6},   {449, 25}, {500, 26}, {505, 31},  {506, 506}, {512, 6},
        {530, 530}, {599, 599}, {600, 6},  {-1, 6},   {302, 302}, {451, 451},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(HttpCodeToStatus(c.code)), c.value) << c.code;
    }
}

TEST(HttpStatusCodes, ValuesGiveCodeAndLine) {
    const struct {
        HttpStatus status;
        int code;
        const wchar_t* line;
    } cases[] = {
        {HttpStatus::Ok, 200, L"200 OK"},
        {HttpStatus::InternalServerError, 500, L"500 Internal Server Error"},
        {HttpStatus::NotFound, 404, L"404 Not Found"},
        {HttpStatus::ImATeapot, 418, L"418 I'm a teapot"},
        {HttpStatus::NetworkConnectTimeout, 599, L"599 Network connect timeout error"},
        // Transport outcomes read as a server error.
        {HttpStatus::Timeout, 500, L"500 Internal Server Error"},
        {HttpStatus::ConnectFailed, 500, L"500 Internal Server Error"},
        {static_cast<HttpStatus>(1000), 500, L"500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        const auto [code, line] = StatusToHTTPCode(c.status);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(line.to_string(), c.line);
    }
}

// 306 is here because it has no row, although its neighbours 305 and 307 do.
TEST(HttpStatusCodes, TransportOutcomesHaveNoRow) {
    for (int value : {1, 2, 3, 4, 5, 6, 7, 8, 32, 33, 34, 35, 36, 37, 306}) {
        EXPECT_FALSE(StatusToHTTPCodeIfValid(static_cast<HttpStatus>(value))) << value;
    }
}

TEST(HttpStatusCodes, EveryKnownCodeRoundTrips) {
    int rows = 0;
    for (int code = 100; code < 700; ++code) {
        const auto row = StatusToHTTPCodeIfValid(HttpCodeToStatus(code));
        if (!row) continue;
        // Without this skip, 250 would fail the next check: it maps to Ok, whose row holds code
        // 200.
        if (code != 200 && row->first == 200) continue;  // 2xx without a row of its own
        EXPECT_EQ(row->first, code);
        EXPECT_EQ(row->second.to_string().substr(0, 3), std::to_wstring(code));
        ++rows;
    }
    // The number of rows in the table; adding or removing a row means changing it.
    EXPECT_EQ(rows, 71);
}

}  // namespace
}  // namespace ovra::communication
