#include "base/http/session.h"

#include <map>

#include "base/text/context_specific_storage.h"

namespace ovra {

// The per-context session data: for now only the keyed values.
class SessionData {
public:
    std::map<std::wstring, std::wstring, std::less<>> values;
};

namespace {

constinit ContextSpecificPtr<SessionData> session_key;

}  // namespace

const wchar_t* Session::Get(const wchar_t* key) {
    const SessionData* data = session_key.get();
    if (!data || !key) return nullptr;
    const auto it = data->values.find(std::wstring_view(key));
    return it == data->values.end() ? nullptr : it->second.c_str();
}

void Session::Set(const std::wstring& key, const std::wstring& value) {
    session_key.GetOrCreate().values.insert_or_assign(key, value);
}

void Session::Reset(const wchar_t* key) {
    if (!key) return;
    if (SessionData* data = session_key.get()) {
        const auto it = data->values.find(std::wstring_view(key));
        if (it != data->values.end()) data->values.erase(it);
    }
}

}  // namespace ovra
