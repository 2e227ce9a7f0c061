/*
 * Rates a finished transfer by its duration and status code, and finds the policy in force through
 * a factory that the default policy joins during static initialization.
 */
#include "communication/async_http/logging_policy.h"

#include "communication/client/http_status_codes.h"

namespace ovra::communication {
namespace {

// The library's own policy, in force unless a program registers another.
Factory::TemplateItem<LoggingPolicy, LoggingPolicy, true> defaultPolicy(GetLoggingPolicyFactory());

}  // namespace

logging::LogLevel LoggingPolicy::GetLogLevel(long elapsedMs, HttpStatus status) const {
    const int code = StatusToHTTPCode(status).first;
    // Strictly more than 1000 ms counts as slow: 1000 stays at Debug, 1001 becomes Minimal.
    if (elapsedMs > 1000 || code == 401 || (code >= 500 && code <= 599)) return logging::Minimal;
    return logging::Debug;
}

Factory::AbstractFactory& GetLoggingPolicyFactory() {
    // Built on first use, so registrations made during static initialization find it ready.
    static Factory::AbstractFactory factory;
    return factory;
}

const LoggingPolicy& CurrentLoggingPolicy() {
    return *Factory::CurrentObject<LoggingPolicy>(GetLoggingPolicyFactory());
}

}  // namespace ovra::communication
