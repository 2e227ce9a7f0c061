#include "base/log/log_level_checker.h"

namespace ovra::log::detail {

namespace {

// Level 0 never passes; others pass up to the configured level. The context is ignored.
class DefaultLogLevelChecker : public ILogLevelChecker {
public:
    bool Check(logging::LogLevel level, const ImmutablePtr<ThreadContext>&) override {
        return level != logging::Off && logging::Logger::Level() >= level;
    }
    void OnRecord(LogRecord&) override {}
};

// Registered with the factory's creation and never destroyed, so no checker is ever
// missing, also while the process exits.
Factory::AbstractFactory& FactoryWithDefault() {
    static Factory::AbstractFactory factory;
    [[maybe_unused]] static auto* const defaultItem =
        new Factory::TemplateItem<ILogLevelChecker, DefaultLogLevelChecker>(factory);
    return factory;
}

// The default checker is in place from library load.
[[maybe_unused]] Factory::AbstractFactory& g_registeredAtLoad = FactoryWithDefault();

}  // namespace

Factory::AbstractFactory& GetLogLevelCheckerFactory() { return FactoryWithDefault(); }

ILogLevelChecker& CurrentLogLevelChecker() {
    return *Factory::CurrentObject<ILogLevelChecker>(FactoryWithDefault());
}

}  // namespace ovra::log::detail
