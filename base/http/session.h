// The call session of the current execution context: keyed text values that follow the
// context (by default the thread) through everything it does.
//
//   ovra::Session::Set(L"OVERRIDE_LANGUAGE", L"en-US");
//   const wchar_t* lang = ovra::Session::Get(L"OVERRIDE_LANGUAGE");   // L"en-US"
//   ovra::Session::Reset(L"OVERRIDE_LANGUAGE");
//
// The session data lives in the context-specific storage and is destroyed with its context.
#pragma once

#include <string>

namespace ovra {

class Session {
public:
    // The value under the key in the current context, or null when there is none. The
    // pointer stays valid until that value is changed or the context ends.
    static const wchar_t* Get(const wchar_t* key);
    // Stores the value under the key in the current context, replacing an earlier one.
    static void Set(const std::wstring& key, const std::wstring& value);
    // Removes the value under the key in the current context.
    static void Reset(const wchar_t* key);
};

}  // namespace ovra
