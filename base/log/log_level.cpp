#include "base/log/log_level.h"

#include <atomic>

#include "base/config/config.h"
#include "base/config/configure_reloader.h"
#include "base/log/log_timestamp.h"
#include "base/text/exception.h"

namespace ovra {
namespace logging {

namespace {

// Constant-initialised, so the names are valid while other libraries' static objects are
// still being constructed.
template <std::size_t N>
constexpr StringView Literal(const wchar_t (&text)[N]) {
    return StringView(text, N - 1);
}

}  // namespace

template <>
constinit const StringView LogLevelName<0>::Name = Literal(L"выключен");
template <>
constinit const StringView LogLevelName<1>::Name = Literal(L"минимальный");
template <>
constinit const StringView LogLevelName<2>::Name = Literal(L"стандартный");
template <>
constinit const StringView LogLevelName<3>::Name = Literal(L"расширенный");
template <>
constinit const StringView LogLevelName<4>::Name = Literal(L"отладочный");

bool TryLogLevelParse(StringView text, LogLevel& level) {
    const StringView names[] = {LogLevelName<0>::Name, LogLevelName<1>::Name, LogLevelName<2>::Name,
                                LogLevelName<3>::Name, LogLevelName<4>::Name};
    const StringView trimmed = text.trimmed();
    for (int i = 0; i < 5; ++i) {
        if (trimmed.icompare_to(names[i]) == 0) {
            level = static_cast<LogLevel>(i);
            return true;
        }
    }
    return false;
}

LogLevel LogLevelParse(StringView text) {
    LogLevel level = Standard;
    if (!TryLogLevelParse(text, level)) throw Exception(L"Ошибка разбора уровня логирования");
    return level;
}

namespace {

// Constant-initialised: the holder is made while the library loads (below), perhaps before
// this file's other static objects.
constexpr wchar_t kLevelKey[] = L"Ядро.Логирование.Уровень";

// The configured level, re-read whenever the key changes in the configuration.
class LoggerLevel : public ConfigureReloader {
public:
    LoggerLevel() {
        // Subscribing must not log while the logger's own level is being set up.
        SetQuiet(true);
        Subscribe({kLevelKey});
    }

    void OnConfigChanged(const std::set<std::wstring>&) override { level_.store(Read()); }

    // The first call reads the setting. That read may raise a record (an undeclared
    // name in a frozen store), whose own level check comes back here on the same thread:
    // it gets the default level meanwhile.
    LogLevel Get() {
        const int32_t level = level_.load(std::memory_order_relaxed);
        if (level != kNotRead) return static_cast<LogLevel>(level);
        thread_local bool reading = false;
        if (reading) return Standard;
        reading = true;
        const LogLevel read = Read();
        reading = false;
        int32_t expected = kNotRead;
        // A change applied meanwhile has stored a newer level: it stays.
        level_.compare_exchange_strong(expected, read);
        return static_cast<LogLevel>(level_.load(std::memory_order_relaxed));
    }

private:
    static constexpr int32_t kNotRead = -1;

    static LogLevel Read() noexcept {
        LogLevel parsed = Standard;
        try {
            const std::wstring text =
                Config::Instance().Get(kLevelKey, LogLevelName<2>::Name.to_string());
            TryLogLevelParse(text, parsed);
        } catch (...) {
            parsed = Standard;
        }
        return parsed;
    }

    std::atomic<int32_t> level_{kNotRead};
};

// Never destroyed: records are checked while the process exits. Made without reading the
// setting, which happens on the first Get, outside this one-time initialisation.
LoggerLevel& LevelHolder() {
    static LoggerLevel* const holder = new LoggerLevel();
    return *holder;
}

// Made while this library loads, before any thread of the program can fork, as the global log
// context is: made by the first level check while another thread forks, the child would
// inherit its one-time initialisation half made and wait for it for good when it logs. A
// failure here is met again, and thrown, on first use.
[[maybe_unused]] const bool g_levelHolderAtLoad = [] {
    try {
        LevelHolder();
    } catch (...) {
    }
    return true;
}();

}  // namespace

LogLevel Logger::Level() { return LevelHolder().Get(); }

std::pair<DateTime, uint64_t> Logger::Now() { return {DateTime::Now(), Rdtsc()}; }

Logger& Logger::Instance() {
    static Logger instance;
    return instance;
}

}  // namespace logging

namespace log {

StringView MessageTypeToString(int type) {
    switch (type) {
        case Info:
            return L"INFO";
        case Warning:
            return L"WARNING";
        case Error:
            return L"ERROR";
        case Client:
            return L"CLIENT";
        case Invoke:
            return L"INVOKE";
        case Console:
            return L"CONSOLE";
    }
    return L"OTHER";
}

logging::LogLevel Level() { return logging::Logger::Level(); }

bool IsEnabled() { return logging::Logger::Level() != logging::Off; }

}  // namespace log
}  // namespace ovra
