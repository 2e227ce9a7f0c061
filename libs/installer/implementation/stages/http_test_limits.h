// Request limits for the stage tests that talk to the test HTTP server.
#pragma once

#include "libs/installer/implementation/stages/http_client.h"

namespace ovra::zenkard::testing {

// Limits no answer of the test server comes near, even on a loaded machine or in a sanitized
// build: a test that expects an answer must not fail on the time it took.
inline constexpr HttpTimeouts kRoomyLimits{30000, 30000, 60000};

// Short stall and overall limits, for the cases that test them: a stalled or silent server.
inline constexpr HttpTimeouts kShortLimits{2000, 300, 1000};

}  // namespace ovra::zenkard::testing
