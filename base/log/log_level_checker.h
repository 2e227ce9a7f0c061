// The level check that decides, before anything is allocated or formatted, whether a
// record of a level is created at all. The library registers a default checker (level not
// 0 and not above the configured level); a program may register its own in the factory,
// and the newest registration wins.
//
//   class MyChecker : public ovra::log::detail::ILogLevelChecker {
//       bool Check(ovra::logging::LogLevel level,
//                  const ovra::log::ImmutablePtr<ovra::log::ThreadContext>&) override {
//           return level != ovra::logging::Off && level <= ovra::logging::Standard;
//       }
//       void OnRecord(ovra::log::LogRecord&) override {}
//   };
//   static ovra::Factory::TemplateItem<ovra::log::detail::ILogLevelChecker, MyChecker> item(
//       ovra::log::detail::GetLogLevelCheckerFactory());
#pragma once

#include "base/http/factory.h"
#include "base/log/immutable_ptr.h"
#include "base/log/log_level.h"

namespace ovra::log {

class LogRecord;
struct ThreadContext;

namespace detail {

class ILogLevelChecker {
public:
    virtual ~ILogLevelChecker() = default;
    // Whether a record of the level is created on the thread with that context. Called
    // from any thread at once.
    virtual bool Check(logging::LogLevel level, const ImmutablePtr<ThreadContext>& context) = 0;
    // Sees every record the logger routes, before routing.
    virtual void OnRecord(LogRecord& record) = 0;
};

Factory::AbstractFactory& GetLogLevelCheckerFactory();

// The checker of the newest registration; the default one when no program registered its
// own.
ILogLevelChecker& CurrentLogLevelChecker();

}  // namespace detail
}  // namespace ovra::log
