// The process-wide configuration store: named parameters held as text and read as typed
// values with a default for an absent key.
//
//   ovra::Config::Instance().Set(L"__ovra__unit_test", L"true");
//   bool testing = ovra::Config::Instance().GetBool(L"__ovra__unit_test", false);
//
// Safe to use from any thread.
#pragma once

#include <memory>
#include <string>

namespace ovra {

class Config {
public:
    class Impl;

    // Created on first use and never freed, so it can be read during process exit.
    static Config& Instance();

    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Sets the parameter's text, replacing an earlier one.
    void Set(const std::wstring& key, const std::wstring& value);

    // The parameter read as a boolean (its first character: "1", "t" or "T" is true; "0",
    // "f" or "F" is false), or default_value when the key is absent. A value that is no
    // boolean throws ovra::DeStringifyError.
    bool GetBool(const std::wstring& key, bool default_value) const;

private:
    Config();
    ~Config();

    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra
