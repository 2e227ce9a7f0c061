// The process-wide configuration store: named parameters held as text and read as typed
// values with a default for an absent key.
//
//   ovra::Config::Instance().Set(L"__ovra__unit_test", L"true");
//   bool testing = ovra::Config::Instance().GetBool(L"__ovra__unit_test", false);
//
// Safe to use from any thread.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace ovra {

class Config {
public:
    class Impl;

    // Created on first use and never freed, so it can be read during process exit.
    static Config& Instance();

    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Sets the parameter's text, replacing an earlier one. When the text changed, the
    // change callbacks interested in the key run on the calling thread afterwards.
    void Set(const std::wstring& key, const std::wstring& value);

    // The parameter's text, or default_value when the key is absent.
    std::wstring Get(const std::wstring& key, const std::wstring& default_value) const;

    // The parameter read as a boolean (its first character: "1", "t" or "T" is true; "0",
    // "f" or "F" is false), or default_value when the key is absent. A value that is no
    // boolean throws ovra::DeStringifyError.
    bool GetBool(const std::wstring& key, bool default_value) const;

    using ChangeCallback = std::function<void(const std::set<std::wstring>& changed)>;
    // Registers a change callback under a name, replacing one of that name; an empty
    // function registers nothing. It is called with the changed names among `keys` (every
    // changed name when `keys` is empty). Callbacks run in the order of their names; one
    // that throws is reported as an error record and the next one runs.
    void AddCallBack(const std::wstring& name, const std::set<std::wstring>& keys,
                     const ChangeCallback& function);
    void DelCallBack(const std::wstring& name);

private:
    Config();
    ~Config();

    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra
