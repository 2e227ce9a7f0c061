/*
 * Checks the default policy's levels on both sides of the time limit and for several statuses,
 * then that a program's own policy is in force just as long as its factory item lives. Both tests
 * go through CurrentLoggingPolicy(), so the registration is exercised too.
 */
#include "communication/async_http/logging_policy.h"

#include <gtest/gtest.h>

namespace ovra::communication {
namespace {

TEST(LoggingPolicy, LevelsBySpeedAndOutcome) {
    // The 5 ms rows rule out slowness, so their level comes from the status alone.
    const struct {
        long elapsedMs;
        HttpStatus status;
        logging::LogLevel level;
    } cases[] = {
        {1000, HttpStatus::Ok, logging::Debug},
        {1001, HttpStatus::Ok, logging::Minimal},
        {5, HttpStatus::Unauthorized, logging::Minimal},
        {5, HttpStatus::InternalServerError, logging::Minimal},
        {5, HttpStatus::ServiceUnavailable, logging::Minimal},
        {5, HttpStatus::NetworkConnectTimeout, logging::Minimal},
        {5, HttpStatus::NotFound, logging::Debug},
        {5, HttpStatus::Created, logging::Debug},
        {5, HttpStatus::Timeout, logging::Minimal},
        {5, HttpStatus::ConnectFailed, logging::Minimal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CurrentLoggingPolicy().GetLogLevel(c.elapsedMs, c.status), c.level)
            << c.elapsedMs << " " << static_cast<int>(c.status);
    }
}

struct Quiet : LoggingPolicy {
    logging::LogLevel GetLogLevel(long, HttpStatus) const override { return logging::Off; }
};

TEST(LoggingPolicy, ProgramPolicyTakesOverWhileRegistered) {
    {
        Factory::TemplateItem<LoggingPolicy, Quiet> item(GetLoggingPolicyFactory());
        // The default policy would answer Minimal here, so Off can only come from Quiet.
        EXPECT_EQ(CurrentLoggingPolicy().GetLogLevel(5000, HttpStatus::Timeout), logging::Off);
    }
    // The item's destruction at the end of the block has brought the default policy back.
    EXPECT_EQ(CurrentLoggingPolicy().GetLogLevel(5000, HttpStatus::Timeout), logging::Minimal);
}

}  // namespace
}  // namespace ovra::communication
