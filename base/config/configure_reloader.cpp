#include "base/config/configure_reloader.h"

#include <exception>

#include "base/config/config.h"
#include "base/log/log_record.h"
#include "base/values/uuid.h"

namespace ovra {

namespace {

void WriteTrackingLine(const wchar_t* withKeys, const wchar_t* allKeys,
                       const std::set<std::wstring>& keys) {
    if (!log::LogRecord::CheckLevel(logging::Minimal)) return;
    std::wstring text;
    if (keys.empty()) {
        text = allKeys;
    } else {
        text = withKeys;
        for (const auto& key : keys) text.append(key).append(L"\n");
    }
    log::Submit(log::LogRecord::Create(logging::Minimal, text));
}

}  // namespace

ConfigureReloader::ConfigureReloader() : id_(UUIDToStringWithHyphen(GenerateUUIDMt19937())) {}

ConfigureReloader::~ConfigureReloader() {
    try {
        quiet_ = true;
        Unsubscribe();
    } catch (...) {
        // A subscription that cannot be removed would call into a destroyed object.
        std::terminate();
    }
}

void ConfigureReloader::Subscribe() { AddSubscription(); }

void ConfigureReloader::Subscribe(const std::set<std::wstring>& keys) {
    keys_ = keys;
    AddSubscription();
}

void ConfigureReloader::Update(const std::set<std::wstring>& keys) {
    bool added = false;
    for (const auto& key : keys) added |= keys_.insert(key).second;
    if (added) AddSubscription();
}

void ConfigureReloader::AddSubscription() {
    Config::Instance().AddCallBack(
        id_, keys_, [this](const std::set<std::wstring>& changed) { OnConfigChanged(changed); });
    subscribed_ = true;
    if (!quiet_) {
        WriteTrackingLine(L"#### Tracking changes of following configuration parameters:\n",
                          L"#### Tracking changes of all configurations paramteres", keys_);
    }
}

void ConfigureReloader::Unsubscribe() {
    if (!subscribed_) return;
    Config::Instance().DelCallBack(id_);
    subscribed_ = false;
    if (!quiet_) {
        WriteTrackingLine(
            L"#### Turning off tracking changes of following configuration parameters:\n",
            L"#### Turning off tracking changes of all configurations paramteres", keys_);
    }
}

}  // namespace ovra
