// The log level of the trace record of a finished transfer: slow transfers, server errors,
// transport failures and refused authentication at the minimal level, the rest at debug.
// A replaceable service: the newest item of GetLoggingPolicyFactory() is in force.
//
//   class MyPolicy : public ovra::communication::LoggingPolicy {
//   public:
//       ovra::logging::LogLevel GetLogLevel(long ms, ovra::HttpStatus status) const override {
//           return ms > 10000 ? ovra::logging::Minimal : LoggingPolicy::GetLogLevel(ms, status);
//       }
//   };
//   static ovra::Factory::TemplateItem<ovra::communication::LoggingPolicy, MyPolicy> item(
//       ovra::communication::GetLoggingPolicyFactory());
//   ovra::logging::LogLevel LevelOf(long elapsedMs, ovra::HttpStatus status) {
//       return ovra::communication::CurrentLoggingPolicy().GetLogLevel(elapsedMs, status);
//   }
#pragma once

#include "base/http/factory.h"
#include "base/http/http_status.h"
#include "base/log/log_level.h"

namespace ovra::communication {

class LoggingPolicy : public Factory::BaseFactoryObject<LoggingPolicy> {
public:
    // Minimal for more than 1000 ms, a 401, a 5xx or a transport outcome; Debug otherwise.
    virtual logging::LogLevel GetLogLevel(long elapsedMs, HttpStatus status) const;
};

// The factory of logging policies; the library registers its own policy at load.
Factory::AbstractFactory& GetLoggingPolicyFactory();
// The policy in force.
const LoggingPolicy& CurrentLoggingPolicy();

}  // namespace ovra::communication
